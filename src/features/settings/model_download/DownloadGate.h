// Lets the clean-up after a cancelled download wait until that download has returned, so it
// never deletes files the download is still writing.
#pragma once

#include <memory>
#include <stop_token>

#include "core/common/OneShotLatch.h"
#include "core/values/Uuid.h"

namespace dictova {

class DownloadGate {
  public:
    // A gate for the download `id`, findable until it is closed.
    static std::shared_ptr<DownloadGate> open(const Uuid& id);
    // The open gate of `id`; none once that download has returned (or never started).
    static std::shared_ptr<DownloadGate> find(const Uuid& id);

    explicit DownloadGate(Uuid id) : id_(id) {}

    // Called when the download has returned, whichever way.
    void close();
    // Returns true once the download has returned, false when `stop` came first.
    bool wait(std::stop_token stop);

  private:
    Uuid id_;
    OneShotLatch returned_;
};

}  // namespace dictova
