// Waiting on the test's own thread for work that arrives through Qt's event loop (queued
// signals, timers, replies). Header-only: only programs that link Qt include it.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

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

}  // namespace dictova::testing
