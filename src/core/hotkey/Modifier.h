#pragma once

#include <compare>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace dictova {

// One modifier key of a chord: its kind and which side of the keyboard it sits on. On Linux
// command is Super, option is Alt, control is Ctrl; fn is the Fn key where a keyboard reports one.
struct Modifier {
    // Declaration order is the sort order.
    enum class Kind : std::uint8_t { command, option, shift, control, fn };
    // Declaration order is the order of the side picker; sides sort left < either < right.
    enum class Side : std::uint8_t { either, left, right };

    Kind kind = Kind::command;
    Side side = Side::either;

    // "command-left", "fn-either", ...
    std::string id() const;

    // Side-aware comparison: same kind, and either side is `either` or both sides agree.
    bool matches(const Modifier& other) const;

    // Equality is exact: (command, left) and (command, either) are different modifiers.
    bool operator==(const Modifier&) const = default;
    // Kind first, then side rank (left, either, right).
    std::strong_ordering operator<=>(const Modifier& other) const;

    static const Modifier command;
    static const Modifier option;
    static const Modifier shift;
    static const Modifier control;
    static const Modifier fn;
};

inline constexpr Modifier Modifier::command{Modifier::Kind::command, Modifier::Side::either};
inline constexpr Modifier Modifier::option{Modifier::Kind::option, Modifier::Side::either};
inline constexpr Modifier Modifier::shift{Modifier::Kind::shift, Modifier::Side::either};
inline constexpr Modifier Modifier::control{Modifier::Kind::control, Modifier::Side::either};
inline constexpr Modifier Modifier::fn{Modifier::Kind::fn, Modifier::Side::either};

std::span<const Modifier::Kind> allModifierKinds();
std::span<const Modifier::Side> allModifierSides();

bool hasSides(Modifier::Kind kind);
std::string_view displayName(Modifier::Kind kind);
std::string_view symbol(Modifier::Kind kind);
std::string_view displayName(Modifier::Side side);
int sortRank(Modifier::Side side);

std::string_view rawValue(Modifier::Kind kind);
std::optional<Modifier::Kind> fromRawValue(std::type_identity<Modifier::Kind>,
                                           std::string_view name);
std::string_view rawValue(Modifier::Side side);
std::optional<Modifier::Side> fromRawValue(std::type_identity<Modifier::Side>,
                                           std::string_view name);

// A set of modifiers. It may hold both sides of one kind (both Shift keys held at once). It has
// no order of its own; listings go through sorted() or displayList(). Internally the set is kept
// in sort order, which is also the order in which "the modifier of a kind" is looked up when a
// set holds more than one of that kind.
class Modifiers {
  public:
    Modifiers() = default;
    Modifiers(std::initializer_list<Modifier> modifiers);
    explicit Modifiers(const std::vector<Modifier>& modifiers);

    const std::set<Modifier>& modifiers() const { return modifiers_; }
    std::size_t size() const { return modifiers_.size(); }

    bool isEmpty() const { return modifiers_.empty(); }
    bool contains(const Modifier& modifier) const { return modifiers_.contains(modifier); }
    bool containsKind(Modifier::Kind kind) const;
    bool containsMatch(const Modifier& modifier) const;
    // Every modifier of this set has a side-aware match in `other` (true when this set is empty).
    bool isCovered(const Modifiers& other) const;
    bool containsAllFour() const;

    std::vector<Modifier> sorted() const;
    // Empty for a chord of command, option, shift and control (shown as one sign), else sorted().
    std::vector<Modifier> displayList() const;
    std::vector<Modifier::Kind> kindList() const;
    std::vector<Modifier::Kind> sortedKinds() const;
    std::optional<Modifier::Side> side(Modifier::Kind kind) const;

    Modifiers settingSide(Modifier::Kind kind, Modifier::Side side) const;
    Modifiers erasingSides() const;
    Modifiers union_(const Modifiers& other) const;
    Modifiers intersection(const Modifiers& other) const;
    bool isDisjointBySide(const Modifiers& other) const;

    Modifiers inserting(const Modifier& modifier) const;

    bool operator==(const Modifiers&) const = default;

  private:
    std::set<Modifier> modifiers_;
};

Modifiers makeModifierSet(const std::vector<Modifier>& modifiers);
Modifiers removingKind(Modifier::Kind kind, const Modifiers& modifiers);

// The chord rule: every modifier of the hotkey's set is matched side-aware in the event's set, and
// every modifier of the event's set matches some hotkey modifier of its kind. Keys are not looked
// at.
bool chordMatches(const Modifiers& hotkey, const Modifiers& event);

// The 64-bit flag word of a keyboard event. Backends build it with this bit layout from the
// modifier keys they see held, whatever the platform's own modifier state looks like.
namespace ModifierFlags {
inline constexpr std::uint64_t controlLeft = 0x1;
inline constexpr std::uint64_t shiftLeft = 0x2;
inline constexpr std::uint64_t shiftRight = 0x4;
inline constexpr std::uint64_t commandLeft = 0x8;
inline constexpr std::uint64_t commandRight = 0x10;
inline constexpr std::uint64_t optionLeft = 0x20;
inline constexpr std::uint64_t optionRight = 0x40;
inline constexpr std::uint64_t controlRight = 0x2000;
inline constexpr std::uint64_t shift = 0x20000;
inline constexpr std::uint64_t control = 0x40000;
inline constexpr std::uint64_t option = 0x80000;
inline constexpr std::uint64_t command = 0x100000;
inline constexpr std::uint64_t fn = 0x800000;

// The bits for one modifier key held down: its side's key bit and its kind bit.
std::uint64_t forKey(Modifier::Kind kind, Modifier::Side side);
}  // namespace ModifierFlags

Modifiers modifiersFromEventFlags(std::uint64_t flags);
Modifiers modifiersFromKindFlags(std::uint64_t flags);

}  // namespace dictova
