// The tray icon and its menu: "Check for Updates…", "Paste Last Transcript" with the newest
// transcript's preview and the paste-last shortcut, "Settings...", and "Quit". The items
// follow the shared history and settings as they change.
#pragma once

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "arch/Shared.h"
#include "arch/Subscription.h"
#include "core/records/DictovaSettings.h"
#include "core/records/TranscriptionHistory.h"

namespace dictova {

class MenuBarMenu : public QObject {
  public:
    struct Handlers {
        std::function<void()> checkForUpdates;
        // Inserts the text into the focused application; called on the main thread.
        std::function<void(const std::string& text)> paste;
        // The onboarding window while it exists, else the main window.
        std::function<void()> showSettings;
        std::function<void()> quit;
    };

    MenuBarMenu(Shared<TranscriptionHistory> history, Shared<DictovaSettings> settings,
                Handlers handlers, QObject* parent = nullptr);

    // The icon as it is now: dockAgain replaces it.
    QSystemTrayIcon& trayIcon() { return *tray_; }
    QMenu& menu() { return menu_; }
    QAction& checkForUpdatesItem() { return *checkForUpdates_; }
    QAction& pasteLastItem() { return *pasteLast_; }
    QAction& settingsItem() { return *settings_; }
    QAction& quitItem() { return *quit_; }

    // Follows the updater: a check is offered only while one can start.
    void setCanCheckForUpdates(bool canCheck);
    // Reads the history and the settings again.
    void refresh();
    // Puts up a new tray icon in place of the current one, shown if that one was. Qt docks an
    // icon once: where the panel takes icons over the session bus, that is over the bus of the
    // moment, so after a new bus came up only a new icon reaches the panel (showing the old one
    // again would use the connection the old bus closed, which ends the process).
    void dockAgain();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void retranslate();
    // The item's title, with its shortcut named in the desktop's language where Qt draws the
    // menu.
    void setTitle(QAction& item, const QString& title);
    std::unique_ptr<QSystemTrayIcon> makeTrayIcon();

    Shared<TranscriptionHistory> history_;
    Shared<DictovaSettings> settingsValue_;
    Handlers handlers_;
    QMenu menu_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    QAction* checkForUpdates_;
    QAction* pasteLast_;
    QAction* settings_;
    QAction* quit_;
    std::optional<std::string> newestText_;
    Subscription historySubscription_;
    Subscription settingsSubscription_;
};

}  // namespace dictova
