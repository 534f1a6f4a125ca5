// An alert shown while a feature's Bool flag is true. The page calls render() with the flag
// on every store change. Closing the alert goes through the feature: its button sends the
// dismiss action and so does the write-back of the closed presentation, so a button press
// sends it twice (an Escape or a window close once); the dismiss action must tolerate the
// repeat. Clearing the flag elsewhere closes the alert without sending anything.
//
// Two places of one window may present the same flag (both settings sections that save API
// keys explain the keyring). Alerts that share a name show one dialog between them: whichever
// renders the flag first opens it, the others leave it be.
#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace dictova {

class FlagAlert : public QObject {
  public:
    struct Content {
        QString title;
        QString message;
        QString button;
        friend bool operator==(const Content&, const Content&) = default;
    };

    FlagAlert(QWidget* host, std::function<void()> dismiss);
    ~FlagAlert() override;

    // Joins the alerts of `name`; at most one of them in a window is open at a time.
    void shareName(QString name) { sharedName_ = std::move(name); }

    void render(bool presented, const Content& content);
    bool isShown() const { return !box_.isNull() && box_->isVisible(); }
    // The open alert, for tests and screenshots; null while none is shown.
    QMessageBox* box() const { return box_.data(); }

  private:
    void open(const Content& content);
    void fill(const Content& content);
    // Another alert of the same name is open in this alert's window.
    bool siblingIsOpen() const;

    QWidget* host_;
    std::function<void()> dismiss_;
    QString sharedName_;
    QPointer<QMessageBox> box_;
    QPushButton* button_ = nullptr;
    // The alert is closing by the user's hand (its own write-back follows) or because the
    // flag went false (nothing to send).
    bool userClosing_ = false;
    bool flagClosing_ = false;
};

}  // namespace dictova
