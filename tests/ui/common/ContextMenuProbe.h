// Drives a widget's context menu the way a right click does, and acts while the menu's own
// event loop runs: the moment in which a store change can remove the widget under the menu.
#pragma once

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace dictova::testing {

// Right-clicks `widget`. Once its menu is open, runs `whileOpen`, lets Qt work until `widget`
// is gone (or a while has passed) and closes the menu. Returns whether a menu was open when
// `whileOpen` ran; when none opens, `whileOpen` is not run.
inline bool actWhileContextMenuIsOpen(QWidget* widget, const std::function<void()>& whileOpen) {
    const QPointer<QWidget> target(widget);
    // The timers belong to this object, so none outlives the call when no menu opens.
    QObject timers;
    bool menuWasOpen = false;
    int rounds = 0;
    std::function<void()> closeOnceGone;
    closeOnceGone = [&] {
        if (target && ++rounds < 200) {
            QTimer::singleShot(1, &timers, [&] { closeOnceGone(); });
            return;
        }
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
        }
    };
    QTimer::singleShot(0, &timers, [&] {
        menuWasOpen = qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr;
        if (!menuWasOpen) {
            return;
        }
        whileOpen();
        closeOnceGone();
    });
    const QPoint local = widget->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, local, widget->mapToGlobal(local));
    QApplication::sendEvent(widget, &event);
    return menuWasOpen;
}

}  // namespace dictova::testing
