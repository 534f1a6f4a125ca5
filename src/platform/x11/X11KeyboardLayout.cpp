/*
 * Turns X key codes into Key values and modifier roles through an xkbcommon keymap, and finds the
 * key codes of a Key by asking the same question of each code in the keymap. The keymap comes from
 * the display's core keyboard or from layout names and is not refreshed afterwards, so a changed
 * layout needs a new object. Lookups go from key code to keysym in keysymAt, then from keysym to
 * Key or role through the tables here. The group set with setGroup takes part in each lookup, so
 * results obtained earlier may no longer hold once it changes.
 */
#include "platform/x11/X11KeyboardLayout.h"

#include <X11/Xlib-xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <utility>

namespace dictova {
namespace {

// Letters, digits and F1 to F20 are handled by ranges in keyForKeysym; this table covers the rest.
// Several keysyms may share one Key, as Tab and ISO_Left_Tab do. The keypad's navigation symbols
// such as KP_Home are absent, which lets keyForKeycode go on to the shifted KP_7; an entry for
// KP_Home would win over the digit.
constexpr std::pair<xkb_keysym_t, Key> kNamedKeysyms[] = {
    {XKB_KEY_equal, Key::equal},
    {XKB_KEY_minus, Key::minus},
    {XKB_KEY_bracketleft, Key::leftBracket},
    {XKB_KEY_bracketright, Key::rightBracket},
    {XKB_KEY_apostrophe, Key::quote},
    {XKB_KEY_semicolon, Key::semicolon},
    {XKB_KEY_backslash, Key::backslash},
    {XKB_KEY_comma, Key::comma},
    {XKB_KEY_slash, Key::slash},
    {XKB_KEY_period, Key::period},
    {XKB_KEY_grave, Key::grave},
    {XKB_KEY_KP_Decimal, Key::keypadDecimal},
    {XKB_KEY_KP_Multiply, Key::keypadMultiply},
    {XKB_KEY_KP_Add, Key::keypadPlus},
    {XKB_KEY_Clear, Key::keypadClear},
    {XKB_KEY_KP_Divide, Key::keypadDivide},
    {XKB_KEY_KP_Enter, Key::keypadEnter},
    {XKB_KEY_KP_Subtract, Key::keypadMinus},
    {XKB_KEY_KP_Equal, Key::keypadEquals},
    {XKB_KEY_KP_Separator, Key::keypadComma},
    {XKB_KEY_KP_0, Key::keypadZero},
    {XKB_KEY_KP_1, Key::keypadOne},
    {XKB_KEY_KP_2, Key::keypadTwo},
    {XKB_KEY_KP_3, Key::keypadThree},
    {XKB_KEY_KP_4, Key::keypadFour},
    {XKB_KEY_KP_5, Key::keypadFive},
    {XKB_KEY_KP_6, Key::keypadSix},
    {XKB_KEY_KP_7, Key::keypadSeven},
    {XKB_KEY_KP_8, Key::keypadEight},
    {XKB_KEY_KP_9, Key::keypadNine},
    {XKB_KEY_Return, Key::return_},
    {XKB_KEY_Tab, Key::tab},
    {XKB_KEY_ISO_Left_Tab, Key::tab},
    {XKB_KEY_space, Key::space},
    {XKB_KEY_BackSpace, Key::delete_},
    {XKB_KEY_Delete, Key::forwardDelete},
    {XKB_KEY_Escape, Key::escape},
    {XKB_KEY_Help, Key::help},
    {XKB_KEY_Home, Key::home},
    {XKB_KEY_End, Key::end},
    {XKB_KEY_Prior, Key::pageUp},
    {XKB_KEY_Next, Key::pageDown},
    {XKB_KEY_Left, Key::leftArrow},
    {XKB_KEY_Right, Key::rightArrow},
    {XKB_KEY_Down, Key::downArrow},
    {XKB_KEY_Up, Key::upArrow},
    {XKB_KEY_yen, Key::yen},
    {XKB_KEY_underscore, Key::underscore},
    {XKB_KEY_Eisu_toggle, Key::eisu},
    {XKB_KEY_Eisu_Shift, Key::eisu},
    {XKB_KEY_Kana_Lock, Key::kana},
    {XKB_KEY_Kana_Shift, Key::kana},
    {XKB_KEY_Hiragana_Katakana, Key::kana},
    {XKB_KEY_at, Key::atSign},
    {XKB_KEY_asciicircum, Key::caret},
    {XKB_KEY_colon, Key::colon},
    {XKB_KEY_section, Key::section},
};

// Super and Hyper count as one kind, and so do Alt and Meta, so a keyboard map that swaps one for
// the other gives the same role.
std::optional<ModifierKeyRole> roleForKeysym(xkb_keysym_t keysym) {
    using Kind = Modifier::Kind;
    using Side = Modifier::Side;
    switch (keysym) {
        case XKB_KEY_Super_L:
        case XKB_KEY_Hyper_L:
            return ModifierKeyRole{Kind::command, Side::left};
        case XKB_KEY_Super_R:
        case XKB_KEY_Hyper_R:
            return ModifierKeyRole{Kind::command, Side::right};
        case XKB_KEY_Alt_L:
        case XKB_KEY_Meta_L:
            return ModifierKeyRole{Kind::option, Side::left};
        case XKB_KEY_Alt_R:
        case XKB_KEY_Meta_R:
        // AltGr sits where the right Alt key is on many layouts.
        case XKB_KEY_ISO_Level3_Shift:
            return ModifierKeyRole{Kind::option, Side::right};
        case XKB_KEY_Shift_L:
            return ModifierKeyRole{Kind::shift, Side::left};
        case XKB_KEY_Shift_R:
            return ModifierKeyRole{Kind::shift, Side::right};
        case XKB_KEY_Control_L:
            return ModifierKeyRole{Kind::control, Side::left};
        case XKB_KEY_Control_R:
            return ModifierKeyRole{Kind::control, Side::right};
        case XKB_KEY_XF86Fn:
            return ModifierKeyRole{Kind::fn, Side::either};
        // Lock keys such as Caps Lock and Num Lock end here and have no role.
        default:
            return std::nullopt;
    }
}

}  // namespace

// The three ranges rely on Key listing a to z, zero to nine and f1 to f20 without gaps and in
// keysym order: XKB_KEY_c is XKB_KEY_a + 2 and becomes Key::a + 2. Reordering those enumerators
// would silently return wrong keys. Capital letters match nothing, so callers lower the keysym
// first.
std::optional<Key> keyForKeysym(std::uint32_t keysym) {
    if (keysym >= XKB_KEY_a && keysym <= XKB_KEY_z) {
        return static_cast<Key>(static_cast<int>(Key::a) + (keysym - XKB_KEY_a));
    }
    if (keysym >= XKB_KEY_0 && keysym <= XKB_KEY_9) {
        return static_cast<Key>(static_cast<int>(Key::zero) + (keysym - XKB_KEY_0));
    }
    if (keysym >= XKB_KEY_F1 && keysym <= XKB_KEY_F20) {
        return static_cast<Key>(static_cast<int>(Key::f1) + (keysym - XKB_KEY_F1));
    }
    for (const auto& [named, key] : kNamedKeysyms) {
        if (named == keysym) {
            return key;
        }
    }
    return std::nullopt;
}

// Takes over one reference to each of the two objects; the destructor gives them back.
X11KeyboardLayout::X11KeyboardLayout(xkb_context* context, xkb_keymap* keymap)
    : context_(context), keymap_(keymap) {}

X11KeyboardLayout::~X11KeyboardLayout() {
    xkb_keymap_unref(keymap_);
    xkb_context_unref(context_);
}

std::unique_ptr<X11KeyboardLayout> X11KeyboardLayout::fromDisplay(Display* display) {
    xcb_connection_t* connection = XGetXCBConnection(display);
    // The XKB extension must be set up on the connection before the other xkbcommon-x11 calls can
    // work. The connection belongs to the Display and is therefore not closed here.
    if (connection == nullptr ||
        !xkb_x11_setup_xkb_extension(
            connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
            XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr)) {
        return nullptr;
    }
    const std::int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
    if (device < 0) {
        return nullptr;
    }
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (context == nullptr) {
        return nullptr;
    }
    xkb_keymap* keymap =
        xkb_x11_keymap_new_from_device(context, connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keymap == nullptr) {
        // No layout object owns the context yet, so this path has to release it itself.
        xkb_context_unref(context);
        return nullptr;
    }
    return std::unique_ptr<X11KeyboardLayout>(new X11KeyboardLayout(context, keymap));
}

std::unique_ptr<X11KeyboardLayout> X11KeyboardLayout::fromNames(const char* layout,
                                                                const char* variant) {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (context == nullptr) {
        return nullptr;
    }
    // Zeroing the struct leaves rules, model and options null, for which xkbcommon uses its
    // defaults.
    xkb_rule_names names{};
    names.layout = layout;
    names.variant = variant;
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keymap == nullptr) {
        xkb_context_unref(context);
        return nullptr;
    }
    return std::unique_ptr<X11KeyboardLayout>(new X11KeyboardLayout(context, keymap));
}

// The first keysym a key gives at a level in the active group, or NoSymbol when the key has no
// layouts or nothing at that level. Where a level holds several keysyms, the others are ignored.
std::uint32_t X11KeyboardLayout::keysymAt(std::uint32_t keycode, std::uint32_t level) const {
    const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(keymap_, keycode);
    if (layouts == 0) {
        return XKB_KEY_NoSymbol;
    }
    // A key may have fewer layouts than the keymap has groups. With group_ at 1, a key with a
    // single layout is read from layout 0 instead of yielding nothing.
    const xkb_layout_index_t layout = group_ < layouts ? group_ : 0;
    const xkb_keysym_t* syms = nullptr;
    const int count = xkb_keymap_key_get_syms_by_level(keymap_, keycode, layout, level, &syms);
    return count > 0 ? syms[0] : XKB_KEY_NoSymbol;
}

std::optional<Key> X11KeyboardLayout::keyForKeycode(std::uint32_t keycode) const {
    // The unshifted symbol names the key; the shifted one serves keys whose first level is no
    // key of ours (the keypad digits without NumLock, the digit row of AZERTY).
    for (std::uint32_t level = 0; level < 2; ++level) {
        // On AZERTY the key for 1 has ampersand at level 0, which names no Key, so level 1 is
        // tried and gives Key::one. A key whose level 0 does name a Key never reaches level 1.
        const std::uint32_t keysym = keysymAt(keycode, level);
        if (keysym == XKB_KEY_NoSymbol) {
            continue;
        }
        if (auto key = keyForKeysym(xkb_keysym_to_lower(keysym))) {
            return key;
        }
    }
    return std::nullopt;
}

// Tests every key code of the keymap with keyForKeycode, so both directions agree. The result is
// in ascending order, may hold several codes for one Key, and is empty when the active group has
// no such key.
std::vector<std::uint32_t> X11KeyboardLayout::keycodesForKey(Key key) const {
    std::vector<std::uint32_t> keycodes;
    const xkb_keycode_t last = xkb_keymap_max_keycode(keymap_);
    for (xkb_keycode_t keycode = xkb_keymap_min_keycode(keymap_); keycode <= last; ++keycode) {
        if (keyForKeycode(keycode) == key) {
            keycodes.push_back(keycode);
        }
    }
    return keycodes;
}

// Reads level 0 alone, so what a modifier key turns into while Shift is held does not change its
// role.
std::optional<ModifierKeyRole> X11KeyboardLayout::modifierRole(std::uint32_t keycode) const {
    return roleForKeysym(keysymAt(keycode, 0));
}

}  // namespace dictova
