// One row of the setup checklist: a circle that is ticked when the step is done, the step's
// title (struck through when done) and a chevron while it is still open. The whole row is a
// button; done rows stay clickable.
#pragma once

#include <QAbstractButton>
#include <QLabel>

namespace dictova {

class ChecklistRow : public QAbstractButton {
  public:
    explicit ChecklistRow(QWidget* parent = nullptr);

    void render(bool done, const QString& title);
    bool isDone() const { return done_; }
    QString title() const { return title_->text(); }
    bool showsChevron() const { return !chevron_->isHidden(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool done_ = false;
    bool rendered_ = false;
    QLabel* mark_;
    QLabel* title_;
    QLabel* chevron_;
};

}  // namespace dictova
