// A one-line text that ends in "…" when its room is too narrow for it; the whole text is its
// tooltip.
#pragma once

#include <QLabel>
#include <QString>

namespace dictova {

class ElidingLabel : public QLabel {
  public:
    explicit ElidingLabel(QWidget* parent = nullptr);

    void setFullText(const QString& text);
    QString fullText() const { return full_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void elide();

    QString full_;
};

}  // namespace dictova
