// Waiting on the test's own thread for work that arrives through Qt's event loop (queued
// signals, timers, replies), and input as the window system delivers it. Header-only: only
// programs that link Qt include it; turnWheel() needs Qt Widgets.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <QtTest/QSpontaneKeyEvent>

#include <functional>

namespace dictova::testing {

// Runs the Qt loop until `done` holds or the (generous) timeout passes; whether it held.
inline bool spinUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return done();
}

// `notches` turns of the mouse wheel (positive away from the user: up the page) with the
// pointer at `position` in `widget`, whose window is shown. Delivered as the window system
// delivers one: to the window, which hands it to the widget under the pointer. Qt lets the
// wheel give the focus, and hands a turn a widget leaves unused to the widget it stands in,
// only for such spontaneous events; sendEvent() would mark it as the program's own, so the
// application's notify() is called directly.
inline void turnWheel(QWidget& widget, QPoint position, int notches) {
    QWidget* window = widget.window();
    QWheelEvent event(widget.mapTo(window, QPointF(position)),
                      widget.mapToGlobal(QPointF(position)), QPoint(),
                      QPoint(0, notches * QWheelEvent::DefaultDeltasPerStep), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    QCoreApplication::instance()->notify(window->windowHandle(), &event);
}

}  // namespace dictova::testing
