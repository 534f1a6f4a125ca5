// One key cap: its text on a dark rounded key, 48 points square. The cap's colours are fixed,
// so it looks the same on light and dark themes.
#pragma once

#include <QString>
#include <QWidget>

namespace dictova {

class KeyView : public QWidget {
  public:
    explicit KeyView(QString text, QWidget* parent = nullptr);

    const QString& text() const { return text_; }

    static constexpr int size = 48;
    // Room around the cap for its drop shadow.
    static constexpr int shadowMargin = 3;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString text_;
};

}  // namespace dictova
