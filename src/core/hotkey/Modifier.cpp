/*
 * Implements side-aware modifier sets and their conversion from event flag words. A flag word is
 * decoded through one bit table into a set, which chordMatches then compares with a hotkey's set.
 * Two notions of equality run side by side: membership, union and intersection are exact, while
 * matching treats an unspecified side as a wildcard. The set operations return new values and
 * leave their operands unchanged.
 */
#include "core/hotkey/Modifier.h"

#include <algorithm>
#include <array>

#include "core/values/RawValueLookup.h"

namespace dictova {
namespace {

// sortedKinds() lists kinds in this order, and names are looked up among these entries, so a new
// kind must be added here too.
constexpr std::array kKinds = {Modifier::Kind::command, Modifier::Kind::option,
                               Modifier::Kind::shift, Modifier::Kind::control, Modifier::Kind::fn};
constexpr std::array kSides = {Modifier::Side::either, Modifier::Side::left, Modifier::Side::right};

struct SideBits {
    Modifier::Kind kind;
    std::uint64_t left;
    std::uint64_t right;
    std::uint64_t kindBit;
};

// fn has no row because it has a single bit and no sides; the functions that walk this table
// handle it separately. Row order does not affect decoded sets, which sort themselves.
constexpr std::array kSideBits = {
    SideBits{Modifier::Kind::shift, ModifierFlags::shiftLeft, ModifierFlags::shiftRight,
             ModifierFlags::shift},
    SideBits{Modifier::Kind::control, ModifierFlags::controlLeft, ModifierFlags::controlRight,
             ModifierFlags::control},
    SideBits{Modifier::Kind::option, ModifierFlags::optionLeft, ModifierFlags::optionRight,
             ModifierFlags::option},
    SideBits{Modifier::Kind::command, ModifierFlags::commandLeft, ModifierFlags::commandRight,
             ModifierFlags::command},
};

}  // namespace

std::string Modifier::id() const {
    return std::string(rawValue(kind)) + "-" + std::string(rawValue(side));
}

// Symmetric but not transitive: left matches either and either matches right, yet left does not
// match right. It therefore cannot serve as the set's equality.
bool Modifier::matches(const Modifier& other) const {
    return kind == other.kind &&
           (side == Side::either || other.side == Side::either || side == other.side);
}

// Sides go through sortRank because the enum declares either first. The ranks are distinct, so two
// modifiers tie only when they are equal, and the set never merges different sides.
std::strong_ordering Modifier::operator<=>(const Modifier& other) const {
    if (auto byKind = kind <=> other.kind; byKind != 0) {
        return byKind;
    }
    return sortRank(side) <=> sortRank(other.side);
}

std::span<const Modifier::Kind> allModifierKinds() {
    return kKinds;
}

std::span<const Modifier::Side> allModifierSides() {
    return kSides;
}

bool hasSides(Modifier::Kind kind) {
    return kind != Modifier::Kind::fn;
}

std::string_view displayName(Modifier::Kind kind) {
    switch (kind) {
        case Modifier::Kind::command:
            return "Command";
        case Modifier::Kind::option:
            return "Option";
        case Modifier::Kind::shift:
            return "Shift";
        case Modifier::Kind::control:
            return "Control";
        case Modifier::Kind::fn:
            return "fn";
    }
    return "";
}

std::string_view symbol(Modifier::Kind kind) {
    switch (kind) {
        case Modifier::Kind::command:
            return "\u2318";
        case Modifier::Kind::option:
            return "\u2325";
        case Modifier::Kind::shift:
            return "\u21E7";
        case Modifier::Kind::control:
            return "\u2303";
        case Modifier::Kind::fn:
            return "fn";
    }
    return "";
}

std::string_view displayName(Modifier::Side side) {
    switch (side) {
        case Modifier::Side::either:
            return "Either";
        case Modifier::Side::left:
            return "Left";
        case Modifier::Side::right:
            return "Right";
    }
    return "";
}

int sortRank(Modifier::Side side) {
    switch (side) {
        case Modifier::Side::left:
            return 0;
        case Modifier::Side::either:
            return 1;
        case Modifier::Side::right:
            return 2;
    }
    return 1;
}

std::string_view rawValue(Modifier::Kind kind) {
    switch (kind) {
        case Modifier::Kind::command:
            return "command";
        case Modifier::Kind::option:
            return "option";
        case Modifier::Kind::shift:
            return "shift";
        case Modifier::Kind::control:
            return "control";
        case Modifier::Kind::fn:
            return "fn";
    }
    return "";
}

// The tag argument selects the overload, as kinds and sides are both looked up by a plain string
// and a return type alone cannot tell them apart.
std::optional<Modifier::Kind> fromRawValue(std::type_identity<Modifier::Kind>,
                                           std::string_view name) {
    return caseWithRawValue(kKinds, name);
}

std::string_view rawValue(Modifier::Side side) {
    switch (side) {
        case Modifier::Side::either:
            return "either";
        case Modifier::Side::left:
            return "left";
        case Modifier::Side::right:
            return "right";
    }
    return "";
}

std::optional<Modifier::Side> fromRawValue(std::type_identity<Modifier::Side>,
                                           std::string_view name) {
    return caseWithRawValue(kSides, name);
}

Modifiers::Modifiers(std::initializer_list<Modifier> modifiers) : modifiers_(modifiers) {}

Modifiers::Modifiers(const std::vector<Modifier>& modifiers)
    : modifiers_(modifiers.begin(), modifiers.end()) {}

bool Modifiers::containsKind(Modifier::Kind kind) const {
    return std::ranges::any_of(modifiers_,
                               [kind](const Modifier& modifier) { return modifier.kind == kind; });
}

// Looser than contains(): a set holding only command-left has a match for command-either, though
// it does not contain it.
bool Modifiers::containsMatch(const Modifier& modifier) const {
    return std::ranges::any_of(modifiers_,
                               [&](const Modifier& held) { return held.matches(modifier); });
}

// One direction only: {command-either} is covered by {command-left, shift-left}, but not the other
// way round, because shift finds no match.
bool Modifiers::isCovered(const Modifiers& other) const {
    return std::ranges::all_of(
        modifiers_, [&](const Modifier& modifier) { return other.containsMatch(modifier); });
}

// Looks at kinds alone, so any mix of sides counts.
bool Modifiers::containsAllFour() const {
    return containsKind(Modifier::Kind::command) && containsKind(Modifier::Kind::option) &&
           containsKind(Modifier::Kind::shift) && containsKind(Modifier::Kind::control);
}

std::vector<Modifier> Modifiers::sorted() const {
    return {modifiers_.begin(), modifiers_.end()};
}

// An empty list has two meanings, no modifiers or all four, so callers must tell them apart with
// isEmpty() or containsAllFour().
std::vector<Modifier> Modifiers::displayList() const {
    if (containsAllFour()) {
        return {};
    }
    return sorted();
}

// One entry per modifier, so both Shift keys held give shift twice; sortedKinds() gives it once.
std::vector<Modifier::Kind> Modifiers::kindList() const {
    std::vector<Modifier::Kind> kinds;
    kinds.reserve(modifiers_.size());
    for (const auto& modifier : modifiers_) {
        kinds.push_back(modifier.kind);
    }
    return kinds;
}

std::vector<Modifier::Kind> Modifiers::sortedKinds() const {
    std::vector<Modifier::Kind> kinds;
    for (auto kind : kKinds) {
        if (containsKind(kind)) {
            kinds.push_back(kind);
        }
    }
    return kinds;
}

// With both sides held, left is returned because it sorts first; nullopt means the kind is absent.
std::optional<Modifier::Side> Modifiers::side(Modifier::Kind kind) const {
    for (const auto& modifier : modifiers_) {
        if (modifier.kind == kind) {
            return modifier.side;
        }
    }
    return std::nullopt;
}

// Removes every modifier of the kind first, so {shift-left, shift-right} set to right becomes
// {shift-right}. A kind that was absent is added.
Modifiers Modifiers::settingSide(Modifier::Kind kind, Modifier::Side side) const {
    Modifiers result = removingKind(kind, *this);
    result.modifiers_.insert(Modifier{kind, side});
    return result;
}

// Left and right of one kind collapse into a single either entry, so the result can be smaller.
Modifiers Modifiers::erasingSides() const {
    Modifiers result;
    for (const auto& modifier : modifiers_) {
        result.modifiers_.insert(Modifier{modifier.kind, Modifier::Side::either});
    }
    return result;
}

// Exact union: command-left and command-either are both kept.
Modifiers Modifiers::union_(const Modifiers& other) const {
    Modifiers result = *this;
    result.modifiers_.insert(other.modifiers_.begin(), other.modifiers_.end());
    return result;
}

// Exact as well: {command-left} and {command-either} have an empty intersection although they
// match each other.
Modifiers Modifiers::intersection(const Modifiers& other) const {
    Modifiers result;
    for (const auto& modifier : modifiers_) {
        if (other.contains(modifier)) {
            result.modifiers_.insert(modifier);
        }
    }
    return result;
}

// Unlike intersection(), this respects the wildcard: {command-left} and {command-either} are not
// disjoint. An empty set is disjoint from everything.
bool Modifiers::isDisjointBySide(const Modifiers& other) const {
    return std::ranges::none_of(other.modifiers_,
                                [&](const Modifier& modifier) { return containsMatch(modifier); });
}

Modifiers Modifiers::inserting(const Modifier& modifier) const {
    Modifiers result = *this;
    result.modifiers_.insert(modifier);
    return result;
}

Modifiers makeModifierSet(const std::vector<Modifier>& modifiers) {
    return Modifiers(modifiers);
}

Modifiers removingKind(Modifier::Kind kind, const Modifiers& modifiers) {
    std::vector<Modifier> kept;
    for (const auto& modifier : modifiers.modifiers()) {
        if (modifier.kind != kind) {
            kept.push_back(modifier);
        }
    }
    return Modifiers(kept);
}

// Both directions are needed: the first rejects a missing modifier, the second an extra one.
// Hotkey {option-either} accepts {option-left} but not {option-left, shift-left}; two empty sets
// match.
bool chordMatches(const Modifiers& hotkey, const Modifiers& event) {
    // An event modifier passes when it matches any hotkey modifier of its kind; a hotkey captured
    // with both keys of one kind held must not depend on which of the two is looked at.
    return hotkey.isCovered(event) && event.isCovered(hotkey);
}

namespace ModifierFlags {
// Left Option gives 0x20 | 0x80000 = 0x80020; with side either only the kind bit 0x80000 is set.
// fn ignores the side.
std::uint64_t forKey(Modifier::Kind kind, Modifier::Side side) {
    if (kind == Modifier::Kind::fn) {
        return fn;
    }
    for (const auto& bits : kSideBits) {
        if (bits.kind == kind) {
            switch (side) {
                case Modifier::Side::left:
                    return bits.left | bits.kindBit;
                case Modifier::Side::right:
                    return bits.right | bits.kindBit;
                case Modifier::Side::either:
                    return bits.kindBit;
            }
        }
    }
    return 0;
}
}  // namespace ModifierFlags

// Side bits take precedence, and the kind bit counts only when neither is set: 0x20002 gives
// shift-left, 0x20006 both Shift keys, 0x20000 shift-either. Adding either beside a known side
// would break exact comparisons.
Modifiers modifiersFromEventFlags(std::uint64_t flags) {
    std::vector<Modifier> held;
    for (const auto& bits : kSideBits) {
        const bool left = (flags & bits.left) != 0;
        const bool right = (flags & bits.right) != 0;
        if (left) {
            held.push_back({bits.kind, Modifier::Side::left});
            if (right) {
                held.push_back({bits.kind, Modifier::Side::right});
            }
        } else if (right) {
            held.push_back({bits.kind, Modifier::Side::right});
        } else if ((flags & bits.kindBit) != 0) {
            held.push_back({bits.kind, Modifier::Side::either});
        }
    }
    if ((flags & ModifierFlags::fn) != 0) {
        held.push_back(Modifier::fn);
    }
    return Modifiers(held);
}

// Reads kind bits alone, so 0x20006 gives a single shift-either, and side bits without their kind
// bit give nothing.
Modifiers modifiersFromKindFlags(std::uint64_t flags) {
    std::vector<Modifier> held;
    for (const auto& bits : kSideBits) {
        if ((flags & bits.kindBit) != 0) {
            held.push_back({bits.kind, Modifier::Side::either});
        }
    }
    if ((flags & ModifierFlags::fn) != 0) {
        held.push_back(Modifier::fn);
    }
    return Modifiers(held);
}

}  // namespace dictova
