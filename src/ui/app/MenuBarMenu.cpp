#include "ui/app/MenuBarMenu.h"

#include <QCursor>
#include <QEvent>
#include <QKeySequence>
#include <QString>

#include "ui/app/AppIcon.h"
#include "ui/app/MenuBarPresenter.h"
#include "ui/common/KeyNames.h"
#include "ui/common/Localization.h"

namespace dictova {

MenuBarMenu::MenuBarMenu(Shared<TranscriptionHistory> history, Shared<DictovaSettings> settings,
                         Handlers handlers, QObject* parent)
    : QObject(parent),
      history_(std::move(history)),
      settingsValue_(std::move(settings)),
      handlers_(std::move(handlers)) {
    checkForUpdates_ = menu_.addAction(QString());
    checkForUpdates_->setEnabled(false);
    pasteLast_ = menu_.addAction(QString());
    settings_ = menu_.addAction(QString());
    settings_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    menu_.addSeparator();
    quit_ = menu_.addAction(QString());
    // The menu is a window of its own: it hears of a new interface language even while hidden.
    menu_.installEventFilter(this);
    quit_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    connect(checkForUpdates_, &QAction::triggered, this, [this] {
        if (handlers_.checkForUpdates) {
            handlers_.checkForUpdates();
        }
    });
    connect(pasteLast_, &QAction::triggered, this, [this] {
        if (newestText_ && handlers_.paste) {
            handlers_.paste(*newestText_);
        }
    });
    connect(settings_, &QAction::triggered, this, [this] {
        if (handlers_.showSettings) {
            handlers_.showSettings();
        }
    });
    connect(quit_, &QAction::triggered, this, [this] {
        if (handlers_.quit) {
            handlers_.quit();
        }
    });

    tray_ = makeTrayIcon();

    historySubscription_ = history_.subscribe([this](const TranscriptionHistory&) { refresh(); });
    settingsSubscription_ = settingsValue_.subscribe([this](const DictovaSettings&) { refresh(); });
    retranslate();
}

std::unique_ptr<QSystemTrayIcon> MenuBarMenu::makeTrayIcon() {
    auto tray = std::make_unique<QSystemTrayIcon>(appIcon());
    tray->setToolTip(QStringLiteral("Dictova"));
    tray->setContextMenu(&menu_);
    // A left click opens the same menu: the tray icon has nothing else to offer.
    connect(tray.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger) {
                    menu_.popup(QCursor::pos());
                }
            });
    return tray;
}

void MenuBarMenu::dockAgain() {
    const bool shown = tray_->isVisible();
    // The old icon goes first, so the panel never shows two.
    tray_.reset();
    tray_ = makeTrayIcon();
    if (shown) {
        tray_->show();
    }
    // The new icon may hand the menu to a panel that draws it, or take it back.
    retranslate();
}

bool MenuBarMenu::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &menu_ && event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    return QObject::eventFilter(watched, event);
}

void MenuBarMenu::setTitle(QAction& item, const QString& title) {
    // Qt writes an item's shortcut with the key names of the interface language; the tray
    // speaks the desktop's. Written after a tab, the shortcut is what Qt shows in the item's
    // shortcut column instead. A panel that draws the menu itself (the menu exported over the
    // bus) takes the title as it stands and names the keys of the item's shortcut on its own.
    const QString shortcut = menu_.platformMenu() == nullptr
                                 ? KeyNames::shortcutText(item.shortcut(), desktopText)
                                 : QString();
    item.setText(shortcut.isEmpty() ? title : title + u'\t' + shortcut);
}

void MenuBarMenu::retranslate() {
    checkForUpdates_->setText(desktopText("Check for Updates…"));
    setTitle(*settings_, desktopText("Settings..."));
    setTitle(*quit_, desktopText("Quit"));
    refresh();
}

void MenuBarMenu::setCanCheckForUpdates(bool canCheck) {
    checkForUpdates_->setEnabled(canCheck);
}

void MenuBarMenu::refresh() {
    // Only the newest entry counts: a snapshot, not a copy of a history of any length.
    const auto history = history_.snapshot();
    newestText_ = history->history.empty()
                      ? std::nullopt
                      : std::optional<std::string>(history->history.front().text);
    const std::string preview = MenuBarPresenter::pasteLastPreview(newestText_);
    pasteLast_->setEnabled(newestText_.has_value());
    const auto shortcut =
        MenuBarPresenter::pasteLastShortcut(settingsValue_.get().pasteLastTranscriptHotkey);
    pasteLast_->setShortcut(shortcut.value_or(QKeySequence()));
    setTitle(*pasteLast_, QString::fromStdString(MenuBarPresenter::pasteLastTitle(preview)));
}

}  // namespace dictova
