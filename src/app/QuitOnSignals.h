#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace dictova {

// Ends the event loop the orderly way on SIGTERM, SIGINT or SIGHUP (a logout, a service
// manager, Ctrl+C in a terminal), so quitting's clean-up and the pending document writes run
// as they do for "Quit". The handler only writes to a pipe; the loop does the rest.
class QuitOnSignals : public QObject {
  public:
    explicit QuitOnSignals(QObject* parent = nullptr);
    ~QuitOnSignals() override;

  private:
    int fds_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
};

// The most the end of the program may take once it has begun. At a logout the display, the
// session bus and the sound server go away while the program quits, and a clean-up that waits
// on one of them would keep the process, and with it the single-instance lock, forever. Past
// the limit `save` runs (itself bounded) and the process ends with status 0, logged, without
// the rest of its clean-up. One per process, made in main() before the application and kept
// until main() returns: its own thread watches, so a main thread that is stuck is no obstacle.
class QuitDeadline {
  public:
    QuitDeadline(std::chrono::milliseconds limit, std::function<void()> save);
    ~QuitDeadline();
    QuitDeadline(const QuitDeadline&) = delete;
    QuitDeadline& operator=(const QuitDeadline&) = delete;

    // The end has begun: from now on the limit runs. Callable from any thread and from a signal
    // handler, any number of times (the first counts); does nothing without a QuitDeadline.
    static void start();

  private:
    void watch();

    std::chrono::milliseconds limit_;
    std::function<void()> save_;
    int fds_[2] = {-1, -1};
    std::thread thread_;
};

}  // namespace dictova
