#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace dictova {

// A key of the keyboard, named independently of the layout that produced it. The platform layer
// turns the live layout's key codes into these (and back, for grabs and synthetic presses); the
// names are the JSON form stored in the settings file, so they never change.
// clang-format off
enum class Key : std::uint8_t {
    a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, s, t, u, v, w, x, y, z,
    zero, one, two, three, four, five, six, seven, eight, nine,
    equal, minus, leftBracket, rightBracket, quote, semicolon, backslash, comma, slash, period,
    grave,
    keypadDecimal, keypadMultiply, keypadPlus, keypadClear, keypadDivide, keypadEnter,
    keypadMinus, keypadEquals, keypadComma,
    keypadZero, keypadOne, keypadTwo, keypadThree, keypadFour, keypadFive, keypadSix,
    keypadSeven, keypadEight, keypadNine,
    return_, tab, space, delete_, forwardDelete, escape,
    f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20,
    help, home, end, pageUp, pageDown, leftArrow, rightArrow, downArrow, upArrow,
    yen, underscore, eisu, kana, atSign, caret, colon, section,
};
// clang-format on

// Every key, in declaration order.
std::span<const Key> allKeys();

// The key's stored name ("a", "keypadSeven", "return", "forwardDelete", ...).
std::string_view rawValue(Key key);
// The key with exactly this name (letter case counts), or none.
std::optional<Key> fromRawValue(std::type_identity<Key>, std::string_view name);

// The label shown on a key cap: digits and a few symbols as characters, every other key as its
// name in upper case.
std::string keyDisplayName(Key key);

}  // namespace dictova
