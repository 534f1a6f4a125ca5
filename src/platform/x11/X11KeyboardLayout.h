#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/hotkey/Key.h"
#include "core/hotkey/Modifier.h"

struct xkb_keymap;
struct xkb_context;
typedef struct _XDisplay Display;

namespace dictova {

// What a modifier key is: its kind and side (Super is command, Alt option, Ctrl control; the Fn
// key, where a keyboard reports one, is fn).
struct ModifierKeyRole {
    Modifier::Kind kind;
    Modifier::Side side;
};

// The live keyboard layout as xkbcommon sees it: which Key a key code stands for in the active
// layout group, the key codes of a Key (for grabs), and which key codes are modifier keys.
class X11KeyboardLayout {
  public:
    // The keymap of the display's core keyboard; null when XKB is not available.
    static std::unique_ptr<X11KeyboardLayout> fromDisplay(Display* display);
    // A keymap compiled from RMLVO names ("us", "de", ...), for tools and tests without a server.
    static std::unique_ptr<X11KeyboardLayout> fromNames(const char* layout,
                                                        const char* variant = "");
    ~X11KeyboardLayout();

    void setGroup(std::uint32_t group) { group_ = group; }
    std::uint32_t group() const { return group_; }

    std::optional<Key> keyForKeycode(std::uint32_t keycode) const;
    std::vector<std::uint32_t> keycodesForKey(Key key) const;
    std::optional<ModifierKeyRole> modifierRole(std::uint32_t keycode) const;

  private:
    X11KeyboardLayout(xkb_context* context, xkb_keymap* keymap);
    std::uint32_t keysymAt(std::uint32_t keycode, std::uint32_t level) const;

    xkb_context* context_;
    xkb_keymap* keymap_;
    std::uint32_t group_ = 0;
};

// The Key a keysym names, if any ("BackSpace" is delete, "Delete" is forwardDelete).
std::optional<Key> keyForKeysym(std::uint32_t keysym);

}  // namespace dictova
