// A clipboard manager on a test display, as the desktop's own, Klipper, parcellite or CopyQ
// behave: at every change of the clipboard's owner it asks which types the clipboard offers and
// fetches its text, whoever pastes it afterwards; at once, or, like parcellite, which looks on a
// timer, a moment later.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct _XDisplay;

namespace dictova::testing {

class FakeClipboardManager {
  public:
    // Reads on a connection of its own to `display`; `ready()` is false when it cannot open one
    // or the server has no XFixes.
    explicit FakeClipboardManager(const std::string& display,
                                  std::chrono::milliseconds delay = std::chrono::milliseconds(0));
    ~FakeClipboardManager();
    FakeClipboardManager(const FakeClipboardManager&) = delete;
    FakeClipboardManager& operator=(const FakeClipboardManager&) = delete;

    bool ready() const { return ready_; }
    // The texts it fetched so far, oldest first.
    std::vector<std::string> fetched() const;

  private:
    void run();
    // The clipboard's types, then its text; empty when the owner did not answer.
    std::string fetchText();

    _XDisplay* display_ = nullptr;
    unsigned long window_ = 0;
    int xfixesEventBase_ = 0;
    std::chrono::milliseconds delay_;
    bool ready_ = false;
    int wake_[2] = {-1, -1};
    mutable std::mutex mutex_;
    std::vector<std::string> fetched_;
    std::thread thread_;
};

}  // namespace dictova::testing
