// Recording the dictation hotkey and the paste-last-transcript shortcut from key events.
#include "features/settings/SettingsFixture.h"

namespace dictova::testing {
namespace {

// These modifiers carry a side, as the key events do. A captured hotkey is stored without sides,
// which is why the expected values use Modifier::shift and Modifier::command.
const Modifier leftShift{Modifier::Kind::shift, Modifier::Side::left};
const Modifier rightShift{Modifier::Kind::shift, Modifier::Side::right};
const Modifier leftCommand{Modifier::Kind::command, Modifier::Side::left};
const Modifier leftOption{Modifier::Kind::option, Modifier::Side::left};

dictova::KeyEvent press(Key key, Modifiers modifiers = {}) {
    return {key, std::move(modifiers)};
}
// An event without a key reports the whole set of modifiers down at that moment, not the one that
// changed. Going from command and shift to command alone therefore means that shift was released.
dictova::KeyEvent held(Modifiers modifiers) {
    return {std::nullopt, std::move(modifiers)};
}
// An empty set means that the last modifier has been let go.
const dictova::KeyEvent released{std::nullopt, {}};

// The state belongs to each test and is passed to the reducer by hand, while captured hotkeys end
// up in the shared settings. That is why the tests check both places.
class HotkeyCaptureTest : public SettingsTest {
  protected:
    // Runs the reducer alone: capture actions return no effect.
    void run(State& state, const Action& action) {
        const auto effect = Feature::reduce(state, action, dependencies);
        EXPECT_TRUE(effect.isNone()) << describe(action);
    }

    Dependencies dependencies = Dependencies::test();
};

// A capture ends in one of three ways: a key press stores the key with its modifiers, the release
// of all modifiers stores the modifiers alone, and escape stores nothing. Sides are dropped on
// storing.
TEST_F(HotkeyCaptureTest, CapturesTheDictationHotkeyFromKeyEvents) {
    struct Row {
        const char* name;
        std::vector<dictova::KeyEvent> events;
        HotKey stored;
        bool stillCapturing;
    };
    // Expected wherever a capture has stored nothing, as each row starts from this hotkey.
    const HotKey factory = defaultHotkey();
    // Collected modifiers only grow until the capture ends. In the third row the events hold
    // command, then command and shift, then command, then nothing, and the result is still command
    // and shift. A release of shift alone is therefore not the end.
    const Row rows[] = {
        {"command, shift, then K",
         {held({leftCommand}), held({leftCommand, leftShift}),
          press(Key::k, {leftCommand, leftShift})},
         {Key::k, {Modifier::command, Modifier::shift}},
         false},
        {"a bare key", {press(Key::f5)}, {Key::f5, {}}, false},
        {"command and shift pressed, shift then command released",
         {held({leftCommand}), held({leftCommand, leftShift}), held({leftCommand}), released},
         {std::nullopt, {Modifier::command, Modifier::shift}},
         false},
        {"shift released alone goes on collecting",
         {held({leftCommand}), held({leftCommand, leftShift}), held({leftCommand})},
         factory,
         true},
        {"left and right shift become one shift",
         {held({leftShift}), held({leftShift, rightShift}), held({rightShift}), released},
         {std::nullopt, {Modifier::shift}},
         false},
        {"escape abandons the capture",
         {held({leftCommand}), press(Key::escape, {leftCommand})},
         factory,
         false},
        {"a release before anything was held is ignored",
         {released, held({leftOption}), released},
         {std::nullopt, {Modifier::option}},
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        setSettings([](DictovaSettings& s) { s.hotkey = defaultHotkey(); });
        State state;
        run(state, Feature::StartSettingHotKey{});
        EXPECT_TRUE(state.isSettingHotKey.get());
        for (const auto& event : row.events) {
            run(state, Feature::KeyEvent{event});
        }
        EXPECT_EQ(settings().hotkey, row.stored);
        EXPECT_EQ(state.isSettingHotKey.get(), row.stillCapturing);
        // An open capture still holds what it has collected. Once it has ended the set must be
        // empty, or its modifiers would leak into the next capture.
        if (!row.stillCapturing) {
            EXPECT_TRUE(state.currentModifiers.isEmpty());
        }
        // One row stops in the middle of a capture, so the flag is cleared before the next row
        // begins.
        state.isSettingHotKey.set(false);
    }
}

// This capture insists on a modifier and, unlike the dictation one, does not end when all
// modifiers are released. Option pressed and released, followed by V, gives option and V, because
// the collected set outlives the release. A bare V is ignored and the capture goes on.
TEST_F(HotkeyCaptureTest, CapturesThePasteLastShortcutOnlyWithAModifier) {
    struct Row {
        const char* name;
        std::vector<dictova::KeyEvent> events;
        std::optional<HotKey> stored;
        bool stillCapturing;
    };
    const auto factory = defaultPasteLastTranscriptHotkey();
    const Row rows[] = {
        {"V without a modifier is ignored", {press(Key::v)}, factory, true},
        {"option released, then V",
         {held({leftOption}), released, press(Key::v)},
         HotKey{Key::v, {Modifier::option}},
         false},
        {"escape abandons the capture", {held({leftOption}), press(Key::escape)}, factory, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        setSettings([](DictovaSettings& s) {
            s.pasteLastTranscriptHotkey = defaultPasteLastTranscriptHotkey();
        });
        State state;
        run(state, Feature::StartSettingPasteLastTranscriptHotkey{});
        for (const auto& event : row.events) {
            run(state, Feature::KeyEvent{event});
        }
        EXPECT_EQ(settings().pasteLastTranscriptHotkey, row.stored);
        EXPECT_EQ(state.isSettingPasteLastTranscriptHotkey.get(), row.stillCapturing);
        if (!row.stillCapturing) {
            EXPECT_TRUE(state.currentPasteLastModifiers.isEmpty());
        }
        state.isSettingPasteLastTranscriptHotkey.set(false);
    }
}

// Both captures can be open at once. Key events then go to the paste-last capture alone, and the
// dictation capture keeps its collected modifiers until the other has ended.
TEST_F(HotkeyCaptureTest, ThePasteLastCaptureTakesEventsWhileBothRun) {
    State state;
    run(state, Feature::StartSettingHotKey{});
    run(state, Feature::KeyEvent{held({leftCommand})});
    run(state, Feature::StartSettingPasteLastTranscriptHotkey{});
    run(state, Feature::KeyEvent{press(Key::p, {leftOption})});
    EXPECT_EQ(settings().pasteLastTranscriptHotkey, (HotKey{Key::p, {Modifier::option}}));
    EXPECT_EQ(settings().hotkey, defaultHotkey());
    // The dictation capture resumes with what it had collected.
    EXPECT_EQ(state.currentModifiers, Modifiers{leftCommand});
    // The first capture is over, so the same kind of event now reaches the dictation hotkey.
    run(state, Feature::KeyEvent{press(Key::d, {leftCommand})});
    EXPECT_EQ(settings().hotkey, (HotKey{Key::d, {Modifier::command}}));
}

// Without an open capture a key event neither stores a hotkey nor collects modifiers, so ordinary
// typing has no effect on the next capture.
TEST_F(HotkeyCaptureTest, KeyEventsOutsideACaptureChangeNothing) {
    State state;
    run(state, Feature::KeyEvent{press(Key::k, {leftCommand})});
    run(state, Feature::KeyEvent{released});
    EXPECT_EQ(settings(), defaultSettings());
    EXPECT_TRUE(state.currentModifiers.isEmpty());
}

// Clearing removes the stored shortcut but leaves the capture open, so the next valid key press
// still sets a new one.
TEST_F(HotkeyCaptureTest, ClearingThePasteLastShortcutDuringItsCapture) {
    State state;
    run(state, Feature::StartSettingPasteLastTranscriptHotkey{});
    run(state, Feature::ClearPasteLastTranscriptHotkey{});
    EXPECT_EQ(settings().pasteLastTranscriptHotkey, std::nullopt);
    EXPECT_TRUE(state.isSettingPasteLastTranscriptHotkey.get());
    run(state, Feature::KeyEvent{press(Key::l, {leftCommand})});
    EXPECT_EQ(settings().pasteLastTranscriptHotkey, (HotKey{Key::l, {Modifier::command}}));
}

// Setting a side replaces the unsided shift with a left one, and adds a left shift when the hotkey
// had none. A hotkey that contains a key is not changed.
TEST_F(HotkeyCaptureTest, SetModifierSideOnlyForModifierOnlyHotkeys) {
    struct Row {
        const char* name;
        HotKey hotkey;
        HotKey expected;
    };
    // Only the shift gets a side; the command next to it stays unsided.
    const Modifiers commandLeftShift{Modifier::command, leftShift};
    const Row rows[] = {
        {"command and shift",
         {std::nullopt, {Modifier::command, Modifier::shift}},
         {std::nullopt, commandLeftShift}},
        {"command alone gains a left shift",
         {std::nullopt, {Modifier::command}},
         {std::nullopt, commandLeftShift}},
        {"a hotkey with a key is left alone",
         {Key::k, {Modifier::command, Modifier::shift}},
         {Key::k, {Modifier::command, Modifier::shift}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        setSettings([&](DictovaSettings& s) { s.hotkey = row.hotkey; });
        State state;
        run(state, Feature::SetModifierSide{Modifier::Kind::shift, Modifier::Side::left});
        EXPECT_EQ(settings().hotkey, row.expected);
    }
}

}  // namespace
}  // namespace dictova::testing
