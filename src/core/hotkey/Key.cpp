/*
 * Gives each key its stored name and its display label, and finds a key by its stored name. One
 * table holds the names in the order of the enum, so going from key to name is a plain index,
 * while going from name to key is a search. A compile-time check ties the table to the enum, and
 * the list of all keys is derived from the table, so there is no second list to maintain.
 */
#include "core/hotkey/Key.h"

#include <array>
#include <cctype>

namespace dictova {
namespace {

struct KeyName {
    Key key;
    std::string_view name;
};

// A new key needs its entry at the same position here as in the enum. The stored names are written
// out separately from the enumerators because the two can differ: return_ and delete_ carry an
// underscore, since the plain words are reserved in C++, but are stored as "return" and "delete".
// Changing a name here would make settings saved with the old one unreadable for that key.
constexpr std::array kKeyNames = {
    KeyName{Key::a, "a"},
    KeyName{Key::b, "b"},
    KeyName{Key::c, "c"},
    KeyName{Key::d, "d"},
    KeyName{Key::e, "e"},
    KeyName{Key::f, "f"},
    KeyName{Key::g, "g"},
    KeyName{Key::h, "h"},
    KeyName{Key::i, "i"},
    KeyName{Key::j, "j"},
    KeyName{Key::k, "k"},
    KeyName{Key::l, "l"},
    KeyName{Key::m, "m"},
    KeyName{Key::n, "n"},
    KeyName{Key::o, "o"},
    KeyName{Key::p, "p"},
    KeyName{Key::q, "q"},
    KeyName{Key::r, "r"},
    KeyName{Key::s, "s"},
    KeyName{Key::t, "t"},
    KeyName{Key::u, "u"},
    KeyName{Key::v, "v"},
    KeyName{Key::w, "w"},
    KeyName{Key::x, "x"},
    KeyName{Key::y, "y"},
    KeyName{Key::z, "z"},
    KeyName{Key::zero, "zero"},
    KeyName{Key::one, "one"},
    KeyName{Key::two, "two"},
    KeyName{Key::three, "three"},
    KeyName{Key::four, "four"},
    KeyName{Key::five, "five"},
    KeyName{Key::six, "six"},
    KeyName{Key::seven, "seven"},
    KeyName{Key::eight, "eight"},
    KeyName{Key::nine, "nine"},
    KeyName{Key::equal, "equal"},
    KeyName{Key::minus, "minus"},
    KeyName{Key::leftBracket, "leftBracket"},
    KeyName{Key::rightBracket, "rightBracket"},
    KeyName{Key::quote, "quote"},
    KeyName{Key::semicolon, "semicolon"},
    KeyName{Key::backslash, "backslash"},
    KeyName{Key::comma, "comma"},
    KeyName{Key::slash, "slash"},
    KeyName{Key::period, "period"},
    KeyName{Key::grave, "grave"},
    KeyName{Key::keypadDecimal, "keypadDecimal"},
    KeyName{Key::keypadMultiply, "keypadMultiply"},
    KeyName{Key::keypadPlus, "keypadPlus"},
    KeyName{Key::keypadClear, "keypadClear"},
    KeyName{Key::keypadDivide, "keypadDivide"},
    KeyName{Key::keypadEnter, "keypadEnter"},
    KeyName{Key::keypadMinus, "keypadMinus"},
    KeyName{Key::keypadEquals, "keypadEquals"},
    KeyName{Key::keypadComma, "keypadComma"},
    KeyName{Key::keypadZero, "keypadZero"},
    KeyName{Key::keypadOne, "keypadOne"},
    KeyName{Key::keypadTwo, "keypadTwo"},
    KeyName{Key::keypadThree, "keypadThree"},
    KeyName{Key::keypadFour, "keypadFour"},
    KeyName{Key::keypadFive, "keypadFive"},
    KeyName{Key::keypadSix, "keypadSix"},
    KeyName{Key::keypadSeven, "keypadSeven"},
    KeyName{Key::keypadEight, "keypadEight"},
    KeyName{Key::keypadNine, "keypadNine"},
    KeyName{Key::return_, "return"},
    KeyName{Key::tab, "tab"},
    KeyName{Key::space, "space"},
    KeyName{Key::delete_, "delete"},
    KeyName{Key::forwardDelete, "forwardDelete"},
    KeyName{Key::escape, "escape"},
    KeyName{Key::f1, "f1"},
    KeyName{Key::f2, "f2"},
    KeyName{Key::f3, "f3"},
    KeyName{Key::f4, "f4"},
    KeyName{Key::f5, "f5"},
    KeyName{Key::f6, "f6"},
    KeyName{Key::f7, "f7"},
    KeyName{Key::f8, "f8"},
    KeyName{Key::f9, "f9"},
    KeyName{Key::f10, "f10"},
    KeyName{Key::f11, "f11"},
    KeyName{Key::f12, "f12"},
    KeyName{Key::f13, "f13"},
    KeyName{Key::f14, "f14"},
    KeyName{Key::f15, "f15"},
    KeyName{Key::f16, "f16"},
    KeyName{Key::f17, "f17"},
    KeyName{Key::f18, "f18"},
    KeyName{Key::f19, "f19"},
    KeyName{Key::f20, "f20"},
    KeyName{Key::help, "help"},
    KeyName{Key::home, "home"},
    KeyName{Key::end, "end"},
    KeyName{Key::pageUp, "pageUp"},
    KeyName{Key::pageDown, "pageDown"},
    KeyName{Key::leftArrow, "leftArrow"},
    KeyName{Key::rightArrow, "rightArrow"},
    KeyName{Key::downArrow, "downArrow"},
    KeyName{Key::upArrow, "upArrow"},
    KeyName{Key::yen, "yen"},
    KeyName{Key::underscore, "underscore"},
    KeyName{Key::eisu, "eisu"},
    KeyName{Key::kana, "kana"},
    KeyName{Key::atSign, "atSign"},
    KeyName{Key::caret, "caret"},
    KeyName{Key::colon, "colon"},
    KeyName{Key::section, "section"},
};

// Enumerators count up from 0, so the entry at index 2 must be Key::c. The loop finds swapped,
// doubled or skipped entries; the last line finds entries missing at the end, which the loop
// cannot see. That line takes Key::section as the last enumerator, so add new keys before it or
// change the line along with the enum.
constexpr bool tableFollowsDeclarationOrder() {
    for (std::size_t index = 0; index < kKeyNames.size(); ++index) {
        if (static_cast<std::size_t>(kKeyNames[index].key) != index) {
            return false;
        }
    }
    return static_cast<std::size_t>(Key::section) + 1 == kKeyNames.size();
}
static_assert(tableFollowsDeclarationOrder(), "every key needs its name, in declaration order");

// Filled at compile time from the table, so it has the table's length and order.
constexpr auto kAllKeys = [] {
    std::array<Key, kKeyNames.size()> keys{};
    for (std::size_t index = 0; index < keys.size(); ++index) {
        keys[index] = kKeyNames[index].key;
    }
    return keys;
}();

}  // namespace

// The span points at a constant with static storage, so it stays valid for the whole run and
// callers need not copy it.
std::span<const Key> allKeys() {
    return kAllKeys;
}

// Key::a is 0 and Key::z is 25, so Key::zero reads entry 26. The index is not checked: a number
// cast to Key from outside must be in range before it gets here.
std::string_view rawValue(Key key) {
    return kKeyNames[static_cast<std::size_t>(key)].name;
}

// The unnamed first parameter carries no data. It picks the overload for Key, because C++ cannot
// choose between functions by return type alone. The comparison is exact, so "return" is found but
// "Return" and "return_" are not.
std::optional<Key> fromRawValue(std::type_identity<Key>, std::string_view name) {
    for (const auto& entry : kKeyNames) {
        if (entry.name == name) {
            return entry.key;
        }
    }
    return std::nullopt;
}

// Keys without a case of their own fall through to the upper-cased stored name: f5 becomes "F5"
// and minus becomes "MINUS". Keypad digits take that path as well, so keypadSeven shows as
// "KEYPADSEVEN" and stays distinct from the "7" of the main row.
std::string keyDisplayName(Key key) {
    switch (key) {
        case Key::zero:
            return "0";
        case Key::one:
            return "1";
        case Key::two:
            return "2";
        case Key::three:
            return "3";
        case Key::four:
            return "4";
        case Key::five:
            return "5";
        case Key::six:
            return "6";
        case Key::seven:
            return "7";
        case Key::eight:
            return "8";
        case Key::nine:
            return "9";
        case Key::quote:
            return "\"";
        case Key::backslash:
            return "\\";
        case Key::comma:
            return ",";
        case Key::slash:
            return "/";
        case Key::period:
            return ".";
        // A visible sign for the space bar, since a real blank could not be seen in a label.
        case Key::space:
            return "\u2423";
        case Key::escape:
            return "\u238B";
        case Key::leftArrow:
            return "\u2190";
        case Key::rightArrow:
            return "\u2192";
        case Key::downArrow:
            return "\u2193";
        case Key::upArrow:
            return "\u2191";
        default:
            break;
    }
    // A copy, because rawValue returns a view into the constant table, which must not be changed.
    std::string label(rawValue(key));
    for (char& character : label) {
        // std::toupper is defined only for EOF and values that fit an unsigned char, hence the
        // cast from a char that may be signed. Digits pass through unchanged.
        character = static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
    }
    return label;
}

}  // namespace dictova
