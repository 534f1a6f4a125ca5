#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/hotkey/HotKey.h"
#include "platform/x11/X11Display.h"

namespace dictova {

// Synthetic keys through XTest, on a connection of our own. Every event is entered in the
// SyntheticKeyLedger before it is posted, so our own key monitor does not take it for the user's.
// Calls may come from any thread; they run one at a time.
class X11KeyInjector {
  public:
    // A chord's modifier keysyms, pressed in order, and its key.
    struct Chord {
        std::vector<unsigned long> modifierKeysyms;
        unsigned long keysym = 0;
    };

    // The display named by `name` (empty: $DISPLAY); null when it cannot be opened.
    static std::unique_ptr<X11KeyInjector> open(const std::string& name = "");

    bool hasXTest() const { return xtest_; }

    // Waits up to `patience` until no modifier key is held; a modifier still held then is let
    // go with a synthetic release, so a chord posted next reaches the application alone and not
    // combined with what the user is still holding.
    void letGoOfModifiers(std::chrono::milliseconds patience);
    // Presses the modifiers in order, taps the key, releases the modifiers in reverse. False when
    // any event could not be made (no XTest, a keysym the layout lacks) or posted.
    bool postChord(const std::vector<unsigned long>& modifierKeysyms, unsigned long keysym);
    // A chord, alone: it waits up to `patience` until the user holds no modifier, so that
    // what they still hold (the hotkey of their next dictation, say) neither joins the chord
    // nor is let go under them; only a modifier held past the patience is let go as
    // letGoOfModifiers does. `choose` names the chord once the keyboard is free (the window
    // focused then decides it, and it may wait for that window); nothing from it: nothing is
    // posted. The last look at the keyboard comes right before the chord.
    bool postChordAlone(const std::function<std::optional<Chord>()>& choose,
                        std::chrono::milliseconds patience);
    // The command's modifiers in their sort order (sides ignored, fn has no key), its key for
    // the current layout, then the releases. An event that cannot be made is skipped.
    void postKeyboardCommand(const KeyboardCommand& command);
    // Taps a Control key that is not down (the left one, else the right one): between the press
    // and the release of another modifier it turns a lone tap into a chord, and Control with
    // Alt, Super or Shift and no other key is bound to nothing in common desktops and
    // applications. False when both are down or the tap cannot be posted.
    bool tapMaskKey();
    // Types the UTF-8 text character by character. A character the layout lacks is put on a
    // spare key code for the time of typing. False, with a description, when something could
    // not be typed.
    bool typeText(std::string_view text, std::string& error);

  private:
    explicit X11KeyInjector(std::unique_ptr<X11Display> connection);
    void post(std::uint32_t keycode, bool press);
    bool postChordWithin(const std::function<std::optional<Chord>()>& choose,
                         std::optional<std::chrono::milliseconds> patience);
    std::vector<std::uint32_t> heldModifierKeycodes();
    // The modifiers still held once none is or `deadline` passes; between looks it sleeps
    // until a key goes up or down.
    std::vector<std::uint32_t> waitForModifiersUp(std::chrono::steady_clock::time_point deadline);
    bool isDown(std::uint32_t keycode);

    std::mutex mutex_;
    std::unique_ptr<X11Display> connection_;
    bool xtest_ = false;
    // XInput2's raw key events tell the waits when a key goes up.
    bool rawKeys_ = false;
};

// The code points of a UTF-8 text; a malformed sequence becomes U+FFFD.
std::u32string decodeUtf8(std::string_view text);
// The keysym that types a character; 0 for control characters that have no key.
unsigned long keysymForCharacter(char32_t character);

}  // namespace dictova
