#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/pasteboard/PasteboardBackend.h"

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;

namespace dictova {

// The focused application's text field and Edit menu, reached through AT-SPI2. libatspi is
// not made for several threads, so every call runs on a thread of ours with its own GLib main
// context, which also takes in the accessibility bus's signals.
class AtspiAccessibility {
  public:
    AtspiAccessibility();
    ~AtspiAccessibility();
    AtspiAccessibility(const AtspiAccessibility&) = delete;
    AtspiAccessibility& operator=(const AtspiAccessibility&) = delete;

    // Replaces the selection of the focused text element with the text, or inserts it at the
    // caret when nothing is selected. `processId` narrows the search to the application that
    // owns the focused window, when it is known.
    std::optional<PasteError> insertText(const std::string& text, std::optional<int> processId);
    // Clicks Edit > Paste > Paste, else Edit > Paste, in the focused application: true when an
    // enabled item was clicked. `error` gets a description when the click itself failed.
    bool menuPaste(std::optional<int> processId, std::string& error);

  private:
    void runOnThread(const std::function<void()>& task);
    bool connectOnThread();

    std::mutex mutex_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::thread thread_;
    std::optional<bool> connected_;
};

}  // namespace dictova
