#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>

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

}  // namespace dictova
