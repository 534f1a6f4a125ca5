// The application's main thread is the Qt event loop: work posted from effects,
// shared values and clients runs there, one item per loop turn, in order.
#pragma once

#include <functional>
#include <memory>

#include "arch/MainExecutor.h"

namespace dictova {

class QtMainExecutor final : public MainExecutor {
  public:
    // Made on the application's thread once the QCoreApplication exists. Work posted
    // while none exists (before start-up, from the moment quit destroys it) is
    // dropped: there is no loop left to run it.
    QtMainExecutor();
    void post(std::function<void()> work) override;
    bool isMainThread() const override;
    // A socket notifier on the application's loop: X11 events come in through Qt's loop.
    std::unique_ptr<Watch> watchReadable(int fd, std::function<void()> onReadable) override;

    // Makes a QtMainExecutor the process's main executor; called once the
    // QApplication exists.
    static void install();
};

}  // namespace dictova
