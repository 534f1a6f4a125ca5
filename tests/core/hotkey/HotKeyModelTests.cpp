/*
 * Checks the values that describe a hotkey: keys, modifiers with a side, sets of them, their
 * labels, and their JSON form. Two kinds of comparison run through it. Equality is exact and
 * decides what a set contains, while matching lets an "either" modifier stand for the left or
 * right one and decides whether a held chord triggers a hotkey. Most tests walk a table of inputs
 * and expected results, and none depends on another.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/hotkey/HotKey.h"

namespace dictova {
namespace {

using Kind = Modifier::Kind;
using Side = Modifier::Side;

// Shortens the tables below. Constants such as Modifier::shift are the same kind with the side
// "either", so this is needed only where a side is named or varies.
constexpr Modifier mod(Kind kind, Side side) {
    return Modifier{kind, side};
}

TEST(ModifierTest, EqualityIsExactWhileMatchingIsSideAware) {
    const Modifier shiftLeft = mod(Kind::shift, Side::left);
    EXPECT_NE(shiftLeft, Modifier::shift);
    // Matching works in both directions: a left shift matches the either-sided one and the other
    // way round, while left and right don't match each other.
    EXPECT_TRUE(shiftLeft.matches(Modifier::shift));
    EXPECT_TRUE(Modifier::shift.matches(shiftLeft));
    EXPECT_FALSE(shiftLeft.matches(mod(Kind::shift, Side::right)));
    EXPECT_FALSE(Modifier::shift.matches(Modifier::control));

    // Sets go by exact equality, so a left shift and an either-sided shift are two separate
    // members, although they match.
    Modifiers both{shiftLeft, Modifier::shift};
    EXPECT_EQ(both.size(), 2u);
    EXPECT_EQ(shiftLeft.id(), "shift-left");
    EXPECT_EQ(Modifier::fn.id(), "fn-either");
}

TEST(ModifierTest, SortsByKindThenLeftEitherRight) {
    Modifiers set{mod(Kind::option, Side::right), Modifier::command, mod(Kind::option, Side::left),
                  Modifier::option};
    // Within one kind the order is left, either, right. That differs from allModifierSides(),
    // which lists either first, so sorting can't rely on that listing.
    const std::vector<Modifier> expected{Modifier::command, mod(Kind::option, Side::left),
                                         Modifier::option, mod(Kind::option, Side::right)};
    EXPECT_EQ(set.sorted(), expected);

    // The order is strict and total over all fifteen modifiers.
    std::set<Modifier> all;
    // std::set drops an element that is neither less nor greater than one it holds, so a tie in
    // the ordering would show as a count below 5 kinds × 3 sides = 15. The sides of fn count here
    // as well, though hasSides is false for it.
    for (auto kind : allModifierKinds()) {
        for (auto side : allModifierSides()) {
            all.insert(mod(kind, side));
        }
    }
    EXPECT_EQ(all.size(), 15u);
    EXPECT_EQ(*all.begin(), mod(Kind::command, Side::left));
    EXPECT_EQ(*all.rbegin(), mod(Kind::fn, Side::right));
}

TEST(ModifierTest, KindAndSideTexts) {
    struct Row {
        Kind kind;
        std::string_view name, display, symbol;
        bool sides;
    };
    const Row rows[] = {{Kind::command, "command", "Command", "\u2318", true},
                        {Kind::option, "option", "Option", "\u2325", true},
                        {Kind::shift, "shift", "Shift", "\u21E7", true},
                        {Kind::control, "control", "Control", "\u2303", true},
                        {Kind::fn, "fn", "fn", "fn", false}};
    // A different number of kinds ends the test here, before the loop uses the table's index on
    // the list of kinds.
    ASSERT_EQ(allModifierKinds().size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(allModifierKinds()[i], rows[i].kind);
        EXPECT_EQ(rawValue(rows[i].kind), rows[i].name);
        EXPECT_EQ(displayName(rows[i].kind), rows[i].display);
        EXPECT_EQ(symbol(rows[i].kind), rows[i].symbol);
        EXPECT_EQ(hasSides(rows[i].kind), rows[i].sides);
    }
    const std::vector<Side> sides(allModifierSides().begin(), allModifierSides().end());
    EXPECT_EQ(sides, (std::vector<Side>{Side::either, Side::left, Side::right}));
    EXPECT_EQ(displayName(Side::either), "Either");
    EXPECT_EQ(displayName(Side::left), "Left");
    EXPECT_EQ(displayName(Side::right), "Right");
}

TEST(ChordMatchesTest, SideAwareRules) {
    const Modifier optionLeft = mod(Kind::option, Side::left);
    const Modifier optionRight = mod(Kind::option, Side::right);
    const Modifier commandLeft = mod(Kind::command, Side::left);
    const Modifier commandRight = mod(Kind::command, Side::right);
    struct Row {
        const char* name;
        Modifiers hotkey, event;
        bool matches;
    };
    // Every held modifier must match one in the hotkey, and every one in the hotkey must be
    // matched by a held one. An either-sided option thus accepts both options held, while a left
    // command fails when the right one is held too, because nothing in the hotkey accounts for it.
    // In the last row the either-sided option matches the right key, but the left one stays
    // unmatched.
    const Row rows[] = {
        {"either option, left held", {Modifier::option}, {optionLeft}, true},
        {"extra shift breaks it",
         {Modifier::option},
         {optionLeft, mod(Kind::shift, Side::left)},
         false},
        {"both options held", {Modifier::option}, {optionLeft, optionRight}, true},
        {"left hotkey, right held", {commandLeft}, {commandRight}, false},
        {"left hotkey, both held", {commandLeft}, {commandLeft, commandRight}, false},
        {"left hotkey, left held", {commandLeft}, {commandLeft}, true},
        {"hotkey modifier missing", {Modifier::command, Modifier::shift}, {commandLeft}, false},
        {"held fn breaks a chord without fn",
         {Modifier::option},
         {optionLeft, Modifier::fn},
         false},
        {"fn chord", {Modifier::fn, Modifier::control}, {Modifier::fn, Modifier::control}, true},
        {"both empty", {}, {}, true},
        {"empty hotkey, held modifier", {}, {optionLeft}, false},
        {"hotkey with both sides, one held", {optionLeft, optionRight}, {optionLeft}, false},
        {"hotkey with both sides, both held",
         {optionLeft, optionRight},
         {optionLeft, optionRight},
         true},
        {"left and either of one kind, right held",
         {optionLeft, Modifier::option},
         {optionRight},
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(chordMatches(row.hotkey, row.event), row.matches);
    }
}

TEST(ModifierFlagsTest, FlagWordsToModifiers) {
    struct Row {
        std::uint64_t flags;
        Modifiers fromEvent, fromKinds;
    };
    // A side bit gives a sided modifier, and a kind bit without one gives "either": 0x20000 alone
    // reads as an either-sided shift, with 0x2 and 0x4 added as left and right shift. The second
    // function looks at kind bits only, so 0x1 is a left control for the first and nothing for the
    // second. Bits that belong to no modifier are ignored.
    const Row rows[] = {
        {0x20000 | 0x2 | 0x4,
         {mod(Kind::shift, Side::left), mod(Kind::shift, Side::right)},
         {Modifier::shift}},
        {0x20000, {Modifier::shift}, {Modifier::shift}},
        {0x100010, {mod(Kind::command, Side::right)}, {Modifier::command}},
        {0x40000 | 0x2000, {mod(Kind::control, Side::right)}, {Modifier::control}},
        {0x1, {mod(Kind::control, Side::left)}, {}},
        {0x80000 | 0x20 | 0x800000,
         {mod(Kind::option, Side::left), Modifier::fn},
         {Modifier::option, Modifier::fn}},
        {0x100 | 0x10000, {}, {}},
        {0, {}, {}},
    };
    for (const auto& row : rows) {
        // The trace shows the word in decimal, so 0x20000 appears as 131072.
        SCOPED_TRACE(row.flags);
        EXPECT_EQ(modifiersFromEventFlags(row.flags), row.fromEvent);
        EXPECT_EQ(modifiersFromKindFlags(row.flags), row.fromKinds);
    }
    // Backends build flag words per held key; they must read back as the key's side.
    for (auto kind : allModifierKinds()) {
        for (auto side : {Side::left, Side::right}) {
            // fn has no sides, so its flag word reads back as the either-sided fn whichever side
            // was asked for.
            const auto expected = hasSides(kind) ? mod(kind, side) : Modifier::fn;
            EXPECT_EQ(modifiersFromEventFlags(ModifierFlags::forKey(kind, side)),
                      Modifiers{expected});
        }
    }
}

TEST(ModifiersTest, ListingsAndLabels) {
    const Modifiers four{Modifier::command, Modifier::option, Modifier::shift, Modifier::control};
    // Command, option, shift and control together are a special case: their list for display is
    // empty, so the label is just "K". Adding fn doesn't bring the symbols back, but with any one
    // of the four removed the other three are listed normally.
    EXPECT_TRUE(four.containsAllFour());
    EXPECT_TRUE(four.displayList().empty());
    EXPECT_EQ(hotKeyDisplayString(Key::k, four), "K");
    EXPECT_TRUE(four.inserting(Modifier::fn).displayList().empty());
    for (auto kind : {Kind::command, Kind::option, Kind::shift, Kind::control}) {
        EXPECT_EQ(removingKind(kind, four).displayList().size(), 3u);
    }

    struct Row {
        std::optional<Key> key;
        Modifiers modifiers;
        std::string label;
    };
    // A label is the modifier symbols in sorted order followed by the key. The side isn't shown,
    // so a right control looks like any control, and a missing key adds nothing.
    const Row rows[] = {
        {Key::v, {Modifier::command, Modifier::shift}, "\u2318\u21E7V"},
        {std::nullopt, {Modifier::option}, "\u2325"},
        {Key::f5, {mod(Kind::control, Side::right), Modifier::fn}, "\u2303fnF5"},
        {Key::space, {}, "\u2423"},
        {std::nullopt, {}, ""},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(hotKeyDisplayString(row.key, row.modifiers), row.label);
    }
}

TEST(ModifiersTest, KeyLabels) {
    // Three forms occur: the character itself for digits and some punctuation, a symbol for space,
    // escape and the arrows, and otherwise the raw name in capitals, so leftBracket becomes
    // "LEFTBRACKET".
    const std::pair<Key, std::string> rows[] = {
        {Key::one, "1"},
        {Key::zero, "0"},
        {Key::quote, "\""},
        {Key::backslash, "\\"},
        {Key::comma, ","},
        {Key::slash, "/"},
        {Key::period, "."},
        {Key::space, "\u2423"},
        {Key::escape, "\u238B"},
        {Key::leftArrow, "\u2190"},
        {Key::rightArrow, "\u2192"},
        {Key::downArrow, "\u2193"},
        {Key::upArrow, "\u2191"},
        {Key::v, "V"},
        {Key::f5, "F5"},
        {Key::return_, "RETURN"},
        {Key::leftBracket, "LEFTBRACKET"},
        {Key::keypadSeven, "KEYPADSEVEN"},
    };
    for (const auto& [key, label] : rows) {
        EXPECT_EQ(keyDisplayName(key), label) << rawValue(key);
    }
}

TEST(ModifiersTest, SetOperations) {
    const Modifier shiftLeft = mod(Kind::shift, Side::left);
    const Modifier shiftRight = mod(Kind::shift, Side::right);

    // Setting a side adds the kind if the set lacks it. If the kind is there, the new modifier
    // takes the place of all its sides, as the next check shows with two shifts becoming one.
    EXPECT_EQ((Modifiers{Modifier::command}).settingSide(Kind::shift, Side::left),
              (Modifiers{Modifier::command, shiftLeft}));
    EXPECT_EQ((Modifiers{shiftLeft, shiftRight}).settingSide(Kind::shift, Side::either),
              Modifiers{Modifier::shift});
    // Both shifts turn into the same either-sided one, so three members shrink to two.
    EXPECT_EQ((Modifiers{shiftLeft, shiftRight, mod(Kind::command, Side::right)}).erasingSides(),
              (Modifiers{Modifier::shift, Modifier::command}));

    const Modifiers mixed{Modifier::fn, shiftRight, Modifier::command, shiftLeft};
    // sortedKinds names each kind once, so four modifiers give three kinds, while kindList keeps
    // an entry per modifier and counts shift twice.
    EXPECT_EQ(mixed.sortedKinds(), (std::vector<Kind>{Kind::command, Kind::shift, Kind::fn}));
    EXPECT_EQ(mixed.kindList().size(), 4u);
    // With both sides present the left one is reported, although the right one was listed first
    // when the set was built.
    EXPECT_EQ(mixed.side(Kind::shift), Side::left);
    EXPECT_EQ(mixed.side(Kind::option), std::nullopt);
    EXPECT_TRUE(mixed.containsKind(Kind::fn));
    EXPECT_FALSE(mixed.containsKind(Kind::control));
    EXPECT_TRUE(mixed.containsMatch(Modifier::shift));
    EXPECT_FALSE((Modifiers{shiftLeft}).containsMatch(shiftRight));

    EXPECT_TRUE(Modifiers{}.isCovered(Modifiers{}));
    // Coverage uses matching rather than equality: a right shift satisfies an either-sided one,
    // but not a left one.
    EXPECT_TRUE((Modifiers{Modifier::shift}).isCovered(Modifiers{shiftRight}));
    EXPECT_FALSE((Modifiers{shiftLeft}).isCovered(Modifiers{shiftRight}));

    // union_ and intersection go by exact equality. The left and the either-sided shift both stay
    // in the union, and the intersection keeps only fn.
    EXPECT_EQ((Modifiers{shiftLeft}).union_(Modifiers{Modifier::shift}),
              (Modifiers{shiftLeft, Modifier::shift}));
    EXPECT_EQ(
        (Modifiers{shiftLeft, Modifier::fn}).intersection(Modifiers{Modifier::shift, Modifier::fn}),
        Modifiers{Modifier::fn});
    // Unlike intersection, this goes by matching: a left and an either-sided shift count as
    // overlapping, though their intersection is empty. Use this one to ask whether two sets could
    // mean the same physical key.
    EXPECT_FALSE((Modifiers{shiftLeft}).isDisjointBySide(Modifiers{Modifier::shift}));
    EXPECT_TRUE((Modifiers{shiftLeft}).isDisjointBySide(Modifiers{shiftRight, Modifier::control}));
    // Repeated modifiers collapse into one.
    EXPECT_EQ(makeModifierSet({Modifier::fn, Modifier::fn}), Modifiers{Modifier::fn});
}

TEST(KeyTest, EveryKeyHasOneNameThatReadsBack) {
    std::set<std::string_view> names;
    for (auto key : allKeys()) {
        const auto name = rawValue(key);
        // insert reports false for a name already present, which is how two keys sharing a name
        // would be found.
        EXPECT_TRUE(names.insert(name).second) << name;
        EXPECT_EQ(fromRawValue(std::type_identity<Key>{}, name), key);
    }
    // A fixed count, so adding or removing a key has to be a deliberate change here as well.
    EXPECT_EQ(names.size(), 109u);
    for (auto name : {"return", "delete", "forwardDelete", "keypadSeven", "f20", "atSign"}) {
        EXPECT_TRUE(names.contains(name)) << name;
    }
    // Names are matched exactly: the raw name is "v", while "V" is only its label.
    EXPECT_EQ(fromRawValue(std::type_identity<Key>{}, "V"), std::nullopt);
    EXPECT_EQ(fromRawValue(std::type_identity<Key>{}, "keypad7"), std::nullopt);
}

TEST(HotKeyJsonTest, ReadsEveryAcceptedForm) {
    struct Row {
        const char* text;
        HotKey expected;
    };
    // The reader is lenient about form. A modifier may be a bare kind name or an object, and a
    // missing or null side means "either". A missing or null key gives a hotkey of modifiers
    // alone, repeated modifiers collapse, and unknown fields are skipped.
    const Row rows[] = {
        {R"({"key":"v","modifiers":{"modifiers":[{"kind":"option","side":"either"},{"kind":"shift","side":"either"}]}})",
         {Key::v, {Modifier::option, Modifier::shift}}},
        {R"({"modifiers":{"modifiers":[{"kind":"option","side":"left"}]}})",
         {std::nullopt, {mod(Kind::option, Side::left)}}},
        {R"({"key":null,"modifiers":{"modifiers":["control",{"kind":"fn"},{"kind":"shift","side":null}]}})",
         {std::nullopt, {Modifier::control, Modifier::fn, Modifier::shift}}},
        {R"({"key":"return","modifiers":{"modifiers":["command","command"]},"extra":1})",
         {Key::return_, {Modifier::command}}},
        {R"({"key":"forwardDelete","modifiers":{"modifiers":[]}})", {Key::forwardDelete, {}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(json::read<HotKey>(json::parse(row.text)), row.expected);
        // A KeyboardCommand is read from the same JSON form, so both types must keep accepting the
        // same texts.
        const auto command = json::read<KeyboardCommand>(json::parse(row.text));
        EXPECT_EQ(command.key, row.expected.key);
        EXPECT_EQ(command.modifiers, row.expected.modifiers);
    }
}

TEST(HotKeyJsonTest, RefusesDamagedValuesWithTheirPath) {
    struct Row {
        const char* text;
        const char* messagePart;
    };
    // The modifiers are required, unlike the key. Messages name the place of the damage, starting
    // from the "hotkey" passed to read and adding a field name or an index at each level, so the
    // first entry of the inner list is "hotkey.modifiers.modifiers[0]".
    const Row rows[] = {
        {R"({"key":"v"})", "hotkey.modifiers: required value is missing"},
        {R"({"key":"V","modifiers":{"modifiers":[]}})", "hotkey.key: unknown value \"V\""},
        {R"({"key":7,"modifiers":{"modifiers":[]}})", "hotkey.key: expected a string"},
        {R"({"modifiers":{}})", "hotkey.modifiers.modifiers: required value is missing"},
        {R"({"modifiers":{"modifiers":{}}})", "hotkey.modifiers.modifiers: expected an array"},
        {R"({"modifiers":{"modifiers":["super"]}})",
         "hotkey.modifiers.modifiers[0]: unknown value \"super\""},
        {R"({"modifiers":{"modifiers":[{"side":"left"}]}})",
         "hotkey.modifiers.modifiers[0].kind: required"},
        {R"({"modifiers":{"modifiers":[{"kind":"shift","side":"both"}]}})",
         "modifiers[0].side: unknown value"},
        {R"({"modifiers":{"modifiers":[3]}})",
         "hotkey.modifiers.modifiers[0]: expected a modifier"},
        {R"([])", "hotkey: expected an object"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        try {
            json::read<HotKey>(json::parse(row.text), "hotkey");
            // ADD_FAILURE records the problem and goes on, so the remaining rows are still
            // checked.
            ADD_FAILURE() << "read succeeded";
        } catch (const json::JsonError& error) {
            // Only part of the message is compared, which lets a row give a shortened text such as
            // "modifiers[0].side: unknown value".
            EXPECT_NE(std::string(error.what()).find(row.messagePart), std::string::npos)
                << error.what();
        }
    }
}

TEST(HotKeyJsonTest, WritesBothModifierKeysAndLeavesOutAMissingKey) {
    // The side is written even when it is "either", although the reader would accept its absence.
    EXPECT_EQ(json::dump(json::write(Modifier::control)), R"({"kind":"control","side":"either"})");
    // A hotkey without a key leaves the field out instead of writing null.
    EXPECT_EQ(json::dump(json::write(HotKey{std::nullopt, {mod(Kind::option, Side::right)}})),
              R"({"modifiers":{"modifiers":[{"kind":"option","side":"right"}]}})");
    EXPECT_EQ(json::dump(json::write(KeyboardCommand::commandReturn)),
              R"({"key":"return","modifiers":{"modifiers":[{"kind":"command","side":"either"}]}})");

    const HotKey twoSides{
        Key::delete_, {mod(Kind::shift, Side::left), mod(Kind::shift, Side::right), Modifier::fn}};
    // Equality is exact, so a side lost or merged on the way through JSON would show here.
    EXPECT_EQ(json::read<HotKey>(json::parse(json::dump(json::write(twoSides)))), twoSides);
}

TEST(InputEventTest, CarriesEitherAKeyEventOrAClick) {
    const auto keyboard = InputEvent::keyboard(KeyEvent{Key::a, {Modifier::shift}});
    // This has to stop the test on null, because the next line follows the pointer.
    ASSERT_NE(keyboard.keyEvent(), nullptr);
    EXPECT_EQ(keyboard.keyEvent()->key, Key::a);
    EXPECT_FALSE(keyboard.isMouseClick());
    EXPECT_TRUE(InputEvent::mouseClick().isMouseClick());
    // A mouse click carries no key event, so callers get a null pointer and must check for it
    // before reading a key.
    EXPECT_EQ(InputEvent::mouseClick().keyEvent(), nullptr);
    EXPECT_NE(keyboard, InputEvent::mouseClick());
}

}  // namespace
}  // namespace dictova
