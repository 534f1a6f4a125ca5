#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/pasteboard/PasteboardBackend.h"
#include "platform/atspi/AtspiAccessibility.h"
#include "platform/x11/X11Display.h"
#include "platform/x11/X11KeyInjector.h"
#include "platform/x11/X11Selections.h"

namespace dictova {

// Text insertion on an X11 session: the CLIPBOARD and PRIMARY selections, XTest keys, the
// focused window's WM_CLASS for the paste chord, and AT-SPI2 for the menu and the insert.
class X11PasteboardBackend final : public PasteboardBackend {
  public:
    // The display named by `display` (empty: $DISPLAY). Without a display every operation
    // fails softly: nothing is read, set or posted.
    // `pastePatience`: how long the paste chord waits for the user to let go of the modifiers
    // they hold (after a hotkey released key first, or already for the next dictation).
    explicit X11PasteboardBackend(const std::string& display = "",
                                  std::chrono::milliseconds pastePatience = defaultPastePatience);

    static constexpr std::chrono::milliseconds defaultPastePatience{10000};

    // The clipboard types a snapshot keeps, in X11's names.
    static const std::vector<std::string>& savedTypes();

    PasteboardSnapshot snapshot(PasteSelection selection) override;
    void restore(PasteSelection selection, const PasteboardSnapshot& snapshot) override;
    bool setString(PasteSelection selection, const std::string& text) override;
    std::uint64_t changeCount() override;
    std::uint64_t requestMark() override;
    SelectionAsks asksSince(std::uint64_t mark, const PasteRecipient& recipient) override;
    void setActivityListener(std::function<void()> listener) override;
    PasteRecipient focusedRecipient() override;
    RecipientPresence presence(const PasteRecipient& recipient) override;
    std::optional<PasteRecipient> postPasteChord(
        const std::function<void(const PasteRecipient&)>& beforeChord) override;
    bool menuPaste(std::string& error) override;
    std::optional<PasteError> accessibilityInsert(const std::string& text) override;
    bool typeText(const std::string& text, std::string& error) override;
    void postKeyboardCommand(const KeyboardCommand& command) override;

  private:
    std::optional<int> focusedProcess();

    const std::chrono::milliseconds pastePatience_;
    std::unique_ptr<X11Selections> selections_;
    std::unique_ptr<X11KeyInjector> injector_;
    std::mutex queryMutex_;
    std::unique_ptr<X11Display> query_;
    AtspiAccessibility accessibility_;
};

// The pasteboard of this desktop session (X11, or a Wayland session's XWayland).
std::shared_ptr<PasteboardBackend> makeDesktopPasteboardBackend();

}  // namespace dictova
