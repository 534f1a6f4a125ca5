// The application's main thread is the Qt event loop: work posted from effects,
// shared values and clients runs there, one item per loop turn, in order.
#pragma once

#include <functional>
#include <memory>

#include "arch/MainExecutor.h"

namespace dictova {

class QtMainExecutor final : public MainExecutor {
  public:
    // Work posted while no QCoreApplication exists (before start-up, after quit) is
    // dropped: there is no loop left to run it.
    void post(std::function<void()> work) override;
    bool isMainThread() const override;

    // Makes a QtMainExecutor the process's main executor; called once the
    // QApplication exists.
    static void install();
};

}  // namespace dictova
