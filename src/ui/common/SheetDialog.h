// A sheet: a window-modal dialog over its page with a Done button. Whether it is shown is
// the page's state (a view-state flag or a feature flag); render() follows it, and a close
// by the user (Done, Escape, the window's close button) is reported once through onDismiss.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QPushButton;
class QVBoxLayout;

namespace dictova {

class SheetDialog : public QDialog {
  public:
    SheetDialog(QWidget* host, std::function<void()> onDismiss);

    // The sheet's content goes above the Done button.
    QVBoxLayout* content() const { return content_; }
    void setDoneTitle(const QString& title);
    QPushButton* doneButton() const { return done_; }

    void render(bool presented);

  protected:
    void done(int result) override;

  private:
    std::function<void()> onDismiss_;
    QVBoxLayout* content_;
    QPushButton* done_;
    bool closingFromState_ = false;
};

}  // namespace dictova
