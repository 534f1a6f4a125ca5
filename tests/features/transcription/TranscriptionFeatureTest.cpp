// Starting, stopping, cancelling and discarding a dictation, and the hotkey monitor.
#include <chrono>

#include "features/transcription/DictationFixture.h"

namespace dictova::testing {
namespace {

using namespace std::chrono_literals;
using Engine = Feature::LiveEngine;

// Drives dictations through a store: each sent or received action is paired with the state change
// it should make, and the recorded calls show what reached the recorder, engines, sounds and key
// grabs. Starting picks a live engine and keeps it in the state, and stopping, cancelling and
// discarding act on that engine. The hotkey tests feed raw input events with controlled time and
// expect the actions they turn into. Tests that loop over rows reset the store and clear the calls
// after each row, so that none leaks into the next. Gates and open streams hold an effect at a
// chosen point.
const Modifier optionLeft{Modifier::Kind::option, Modifier::Side::left};
const Modifiers commandShift{Modifier::command, Modifier::shift};
const HotKey optionHotKey{std::nullopt, Modifiers{Modifier::option}};
const HotKey commandShiftX{Key::x, commandShift};

class TranscriptionStart : public DictationTest {};

// The mode is looked at first, then the model name. In local mode a name containing "parakeet" in
// any case means a batch, while "qwen3" counts only in small letters, so "Qwen3-custom" streams.
// The streaming switch matters to local mode; system mode streams with it off, and a cloud model
// streams by being a realtime one.
TEST_F(TranscriptionStart, TheModeModelAndSwitchesChooseTheLiveSession) {
    struct Row {
        const char* name;
        std::string mode;
        std::string model;
        bool localStreaming;
        std::string cloudModel;
        Engine engine;
        std::vector<std::string> sessionCalls;
    };
    const Row rows[] = {
        {"Parakeet batch", "local", "parakeet-tdt-0.6b-v3-coreml", true, "", Engine::none, {}},
        {"Parakeet in capitals", "local", "My-PARAKEET-model", true, "", Engine::none, {}},
        {"Qwen3 batch", "local", "qwen3-asr-0.6b-coreml", true, "", Engine::none, {}},
        {"capital Qwen3 streams",
         "local",
         "Qwen3-custom",
         true,
         "",
         Engine::localStreaming,
         {"transcription.startStreaming(Qwen3-custom,48000)"}},
        {"Whisper streams",
         "local",
         "large-v3",
         true,
         "",
         Engine::localStreaming,
         {"transcription.startStreaming(large-v3,48000)"}},
        {"Whisper without streaming", "local", "large-v3", false, "", Engine::none, {}},
        {"system always streams in en-US",
         "system",
         "large-v3",
         false,
         "",
         Engine::systemAnalyzer,
         {"system.startStreaming(en-US)"}},
        {"cloud realtime model",
         "cloud",
         "",
         false,
         "scribe_v2_realtime",
         Engine::cloudRealtime,
         {"streaming.start(elevenlabs,secret,scribe_v2_realtime)"}},
        {"cloud batch model", "cloud", "", false, "whisper-1", Engine::none, {}},
        {"unknown mode is a batch", "other", "large-v3", true, "", Engine::none, {}},
    };
    // The key flag lets a cloud start pass its check, and the stored key is what the realtime
    // session is opened with, which is why "secret" appears in the expected call.
    isCloudApiKeySet().set(true);
    keys["dictova_elevenlabs_key"] = "secret";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        setSettings([&](DictovaSettings& s) {
            s.transcriptionMode = row.mode;
            s.selectedModel = row.model;
            s.localStreamingEnabled = row.localStreaming;
            s.cloudTranscriptionVendor = "elevenlabs";
            s.cloudTranscriptionModel = row.cloudModel;
        });
        makeStore();
        store->send(Feature::StartRecording{}, started(row.engine, row.mode));
        store->finish();
        // Filtering by these three starts also proves the absence of the others: an empty list in
        // a row means that no live session of any kind was opened.
        EXPECT_EQ(calls.only(
                      {"transcription.startStreaming", "system.startStreaming", "streaming.start"}),
                  row.sessionCalls);
        // The recorder starts after the sound and the sleep assertion, in every road.
        EXPECT_EQ(calls.only({"sound", "sleep", "recording.start"}),
                  (std::vector<std::string>{"sound.startRecording",
                                            "sleep.prevent(Dictova Voice Recording)",
                                            "recording.start"}));
        // Escape is grabbed for as long as there is a dictation to cancel; the stop and cancel
        // tests look for the matching release with an empty list.
        EXPECT_TRUE(calls.contains("grab.dictationEscape(escape)"));
        // The store goes before the calls are cleared, so anything recorded while it is taken down
        // is wiped as well.
        store.reset();
        calls.clear();
    }
}

TEST_F(TranscriptionStart, LocalStreamingEventsBuildTheLiveText) {
    using Event = LocalStreamingEvent;
    // An empty `change` means the event arrives but must leave the state untouched, as with
    // decoding text once something better is shown, or an error that is just logged.
    struct Step {
        Event event;
        std::function<void(State&)> change;
    };
    const Step steps[] = {
        // Decoding text shows only while nothing else is there.
        {Event::currentDecodingText("he"), [](State& s) { s.partialTranscriptText = "he"; }},
        // Each confirmation carries all settled text and replaces the buffer; Chinese output is
        // shown in traditional characters as the dictation will insert it.
        {Event::confirmedText("这是 Hello"),
         [](State& s) {
             // The buffer keeps the engine's own characters and the conversion is applied to what
             // is displayed. The partial text that follows is joined to the converted form with a
             // space.
             s.committedTextBuffer = "这是 Hello";
             s.partialTranscriptText = "這是 Hello";
         }},
        {Event::partialText("my friend"),
         [](State& s) { s.partialTranscriptText = "這是 Hello my friend"; }},
        {Event::currentDecodingText("ignored"), {}},
        {Event{Event::Kind::error, "The engine failed", nullptr}, {}},
    };
    setSettings([](DictovaSettings& s) {
        s.transcriptionMode = "local";
        s.selectedModel = "large-v3";
        s.localStreamingEnabled = true;
    });
    // The events are queued and the stream is closed before the start, so the session finds them
    // waiting in a fixed order and ends by itself after the last.
    localEvents = std::make_shared<LocalStreamingEventStream>();
    for (const auto& step : steps) {
        localEvents->yield(step.event);
    }
    localEvents->finish();
    makeStore();
    store->send(Feature::StartRecording{}, started(Engine::localStreaming, "local"));
    for (const auto& step : steps) {
        SCOPED_TRACE(step.event.text);
        store->receive(Feature::LocalStreamingEventReceived{step.event}, step.change);
    }
    store->finish();
    EXPECT_TRUE(logs.contains("[LocalStreaming] Error: The engine failed"));
}

// The engine connection and the recorder may come up in either order, so the test fixes only the
// third call. Buffers read before the recorder runs would have no source.
TEST_F(TranscriptionStart, ASessionReadsBuffersOnlyOnceTheRecorderHasStarted) {
    isCloudApiKeySet().set(true);
    keys["dictova_mistral_key"] = "k";
    setSettings([](DictovaSettings& s) {
        s.transcriptionMode = "cloud";
        s.cloudTranscriptionVendor = "mistral";
        s.cloudTranscriptionModel = "voxtral-mini-transcribe-realtime-2602";
        // With this switch off the start must not take a sleep assertion, which the check near the
        // end confirms.
        s.preventSystemSleep = false;
    });
    // The session stays open until the test ends it.
    realtimeEvents = std::make_shared<RealtimeASREventStream>();
    makeStore();
    store->send(Feature::StartRecording{}, started(Engine::cloudRealtime, "cloud"));
    ASSERT_TRUE(eventually([&] { return calls.contains("recording.buffers"); }));
    const auto order = calls.only({"recording", "streaming.start"});
    // Exactly three calls are expected: the recorder's start, the session's start and the reading
    // of buffers. The size is asserted first because the next line indexes the last one.
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[2], "recording.buffers");
    EXPECT_FALSE(calls.contains("sleep.prevent(Dictova Voice Recording)"));
    // Ending the stream lets the session's effect finish instead of waiting for more events.
    realtimeEvents->finish();
}

// The order of the checks shows in the first row, where both the model and the key are lacking and
// the model is the one named. A local dictation does not need the key, and the second row expects
// the model message as well.
TEST_F(TranscriptionStart, RefusalsNameTheModelFirstThenTheKey) {
    struct Row {
        const char* name;
        bool modelReady;
        std::string mode;
        bool keySet;
        Action expected;
    };
    const Row rows[] = {
        {"no model, cloud without key", false, "cloud", false, Feature::ModelMissing{}},
        {"no model, local", false, "local", true, Feature::ModelMissing{}},
        {"cloud without key", true, "cloud", false, Feature::CloudApiKeyMissing{}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        modelBootstrapState().withLock(
            [&](ModelBootstrapState& s) { s.isModelReady = row.modelReady; });
        isCloudApiKeySet().set(row.keySet);
        setSettings([&](DictovaSettings& s) { s.transcriptionMode = row.mode; });
        makeStore();
        store->send(Feature::StartRecording{});
        // The start itself changes no state. The refusal comes back as a separate action, so the
        // user interface can react to the reason.
        store->receive(row.expected);
        store->finish();
        // The cancel sound is the whole effect of a refusal: no recorder, no sleep assertion and
        // no Escape grab, so there is nothing to undo afterwards.
        EXPECT_EQ(calls.all(), std::vector<std::string>{"sound.cancel"});
        store.reset();
        calls.clear();
    }
}

TEST_F(TranscriptionStart, WithoutAFrontmostAppTheSourceFieldsAreCleared) {
    frontApp.reset();
    // The state still names the application of an earlier dictation. If the start kept those
    // fields, the new transcript would be filed under an application it was not spoken into.
    State previous;
    previous.sourceAppBundleID = "org.mozilla.firefox";
    previous.sourceAppName = "Firefox";
    makeStore(previous);
    store->send(Feature::StartRecording{}, started(Engine::none, "local"));
}

// MARK: the hotkey monitor

class HotKeyMonitor : public DictationTest {
  protected:
    void SetUp() override {
        // A refused start changes nothing, so each row shows only what the handler sent.
        modelBootstrapState().withLock([](ModelBootstrapState& s) { s.isModelReady = false; });
    }

    // `Task` installs the input handler, and `deliver` in `run` depends on it. The assertion
    // returns from this helper alone, so it reports a missing handler but does not end the calling
    // test.
    void start() {
        makeStore();
        store->send(Feature::Task{});
        ASSERT_TRUE(hasHandler());
    }

    // `pressed` and `start` differ in their first action: a press goes through `HotKeyPressed`
    // before the start, while a lock made by a tap asks for the start directly. Both end in
    // `ModelMissing` because of the setup above.
    enum class Sent { nothing, pressed, released, start, cancel, discard };

    // Times are relative to the step before, so a row can be read as a pause followed by an event.
    // A step without an event stands for a mouse click.
    struct Step {
        const char* name;
        double advance;  // seconds before the event
        std::optional<InputEvent> event;
        bool swallowed;
        Sent sent;
    };

    // Time moves first and the event is delivered second, since the processor judges holds and
    // taps by the clock at that moment. `deliver` returns whether the event was kept from the
    // focused application, which is checked apart from the actions it caused.
    void run(const std::vector<Step>& steps) {
        for (const auto& step : steps) {
            SCOPED_TRACE(step.name);
            // The steps give seconds as floating point, and the explicit cast turns them into the
            // clock's own duration type.
            store->advance(std::chrono::duration_cast<Clock::Duration>(
                std::chrono::duration<double>(step.advance)));
            const bool swallowed = deliver(step.event ? *step.event : InputEvent::mouseClick());
            EXPECT_EQ(swallowed, step.swallowed);
            switch (step.sent) {
                case Sent::nothing:
                    break;
                case Sent::pressed:
                    store->receive(Feature::HotKeyPressed{});
                    store->receive(Feature::StartRecording{});
                    store->receive(Feature::ModelMissing{});
                    break;
                case Sent::start:
                    store->receive(Feature::StartRecording{});
                    store->receive(Feature::ModelMissing{});
                    break;
                case Sent::released:
                    store->receive(Feature::HotKeyReleased{});
                    break;
                case Sent::cancel:
                    store->receive(Feature::Cancel{});
                    break;
                case Sent::discard:
                    store->receive(Feature::Discard{});
                    break;
            }
            // Whatever is left in the queue is dropped here, so that a later step does not receive
            // an action caused by an earlier one.
            store->skipReceivedActions();
        }
        // The monitor runs until it is cancelled, so its effect has to be ended before the store
        // can go away without work in flight.
        store->cancelInFlightEffects();
    }

    // An event without a key reports a change of modifiers alone. With an empty modifier set it
    // means that everything has been released.
    static InputEvent key(std::optional<Key> k, Modifiers m) {
        return InputEvent::keyboard(KeyEvent{k, std::move(m)});
    }
};

TEST_F(HotKeyMonitor, ModifierOnlyHotkey) {
    setSettings([](DictovaSettings& s) { s.hotkey = optionHotKey; });
    start();
    // The hotkey names no side, yet the left Option key triggers it. The click comes 0.1 seconds
    // after the press and discards the recording, so the release that follows has nothing to stop;
    // the later press is held for a full second and its release does stop. In every row the event
    // passes on to the application.
    run({
        {"bare Escape while idle cancels and passes", 0, key(Key::escape, {}), false, Sent::cancel},
        {"Escape with a modifier goes to the processor", 0.1, key(Key::escape, {Modifier::shift}),
         false, Sent::nothing},
        {"release of that chord", 0.1, key(std::nullopt, {}), false, Sent::nothing},
        {"press starts and passes", 0.1, key(std::nullopt, {optionLeft}), false, Sent::pressed},
        {"a click in the first moment discards and passes", 0.1, std::nullopt, false,
         Sent::discard},
        {"release after the discard", 0.1, key(std::nullopt, {}), false, Sent::nothing},
        {"a held press", 1.0, key(std::nullopt, {optionLeft}), false, Sent::pressed},
        {"release stops and passes", 1.0, key(std::nullopt, {}), false, Sent::released},
    });
}

// A modifier-only hotkey reaches the focused application too; the presses the dictation
// consumes ask the key layer to mask them (the key layer then taps only while the key is held).
TEST_F(HotKeyMonitor, ConsumedModifierOnlyPressesAskForAMaskTap) {
    setSettings([](DictovaSettings& s) { s.hotkey = optionHotKey; });
    start();
    // The second press comes 0.05 seconds after the first release, which makes a double tap, so
    // its own release sends nothing and recording stays on. From then on a press stops the
    // recording, and the release after it is silent.
    run({
        {"a held press", 0, key(std::nullopt, {optionLeft}), false, Sent::pressed},
        {"its release", 1.0, key(std::nullopt, {}), false, Sent::released},
        {"first tap", 1.0, key(std::nullopt, {optionLeft}), false, Sent::pressed},
        {"first release", 0.05, key(std::nullopt, {}), false, Sent::released},
        {"second tap", 0.05, key(std::nullopt, {optionLeft}), false, Sent::pressed},
        {"second release locks", 0.05, key(std::nullopt, {}), false, Sent::nothing},
        {"the press that stops the lock", 1.0, key(std::nullopt, {optionLeft}), false,
         Sent::released},
        {"its release", 0.1, key(std::nullopt, {}), false, Sent::nothing},
    });
    // Four presses ask for a mask and the releases ask for none. The hold and the two taps each
    // wait 300 milliseconds, and the press that ends the lock asks for no delay.
    std::vector<std::chrono::nanoseconds> delays;
    for (const auto& request : maskRequests) {
        EXPECT_EQ(request.modifiers, optionHotKey.modifiers);
        delays.push_back(request.delay);
    }
    // Starts wait for the hold threshold (a short tap is discarded and starts nothing); the
    // stop of a locked recording is consumed at once.
    EXPECT_EQ(delays, (std::vector<std::chrono::nanoseconds>{300ms, 300ms, 300ms, 0ms}));
}

TEST_F(HotKeyMonitor, KeyHotkeyAndItsRepeats) {
    setSettings([](DictovaSettings& s) { s.hotkey = commandShiftX; });
    start();
    // Auto-repeat delivers the same key-down again while the key is held. It must be swallowed, or
    // the application would receive the letter, and it must send nothing, or one press would start
    // twice. Escape is swallowed here because it cancels a held dictation, unlike Escape while
    // idle.
    run({
        {"key-down starts and is swallowed", 0, key(Key::x, commandShift), true, Sent::pressed},
        {"auto-repeat is swallowed silently", 0.05, key(Key::x, commandShift), true, Sent::nothing},
        {"Escape while held cancels and is swallowed", 0.5, key(Key::escape, {}), true,
         Sent::cancel},
        {"release", 0.1, key(std::nullopt, {}), false, Sent::nothing},
    });
}

TEST_F(HotKeyMonitor, TapOnlyLockSendsStartDirectly) {
    setSettings([](DictovaSettings& s) {
        s.hotkey = commandShiftX;
        s.useDoubleTapOnly = true;
        // The tap lasts 0.2 seconds from key-down to the last modifier going up, well within this
        // limit of 0.5.
        s.minimumKeyTime = 0.5;
    });
    start();
    // The key-down alone starts nothing, since it could still turn into a long hold. Recording
    // begins when the last modifier is up, and that release is swallowed along with the key-down.
    run({
        {"tap, swallowed as the hotkey's own key", 0, key(Key::x, commandShift), true,
         Sent::nothing},
        {"modifiers up", 0.1, key(std::nullopt, commandShift), false, Sent::nothing},
        {"all released locks recording on", 0.1, key(std::nullopt, {}), true, Sent::start},
    });
}

TEST_F(HotKeyMonitor, CapturingANewHotkeyMakesTheHotkeyInert) {
    setSettings([](DictovaSettings& s) { s.hotkey = commandShiftX; });
    isSettingHotKey().set(true);
    start();
    // The combination has to pass through unswallowed, because the user may be choosing this very
    // one as the new hotkey.
    run({{"press while capturing", 0, key(Key::x, commandShift), false, Sent::nothing}});
    isSettingHotKey().set(false);
}

TEST_F(HotKeyMonitor, GrabsFollowTheHotkeyAndEndWithTheTask) {
    setSettings([](DictovaSettings& s) { s.hotkey = commandShiftX; });
    start();
    // A hotkey with an ordinary key needs a grab so that applications do not see it. One made of
    // modifiers alone is left to pass, so its grab list is empty.
    EXPECT_TRUE(calls.contains("grab.dictationHotkey(key)"));
    calls.clear();
    setSettings([](DictovaSettings& s) { s.hotkey = optionHotKey; });
    // `ClearError` has no error to clear here. It gives the store an action to handle after the
    // settings change, and the grabs are brought up to date with it.
    store->send(Feature::ClearError{});
    EXPECT_EQ(calls.all(), std::vector<std::string>{"grab.dictationHotkey()"});
    // The empty grab was already recorded a moment ago. Without this clearing, the last check
    // would pass even if the end of the task released nothing.
    calls.clear();
    store->cancelInFlightEffects();
    EXPECT_FALSE(hasHandler());
    EXPECT_TRUE(calls.contains("monitor.remove"));
    EXPECT_TRUE(calls.contains("grab.dictationHotkey()"));
}

// MARK: cancel and discard

class AbandonTest : public DictationTest {
  protected:
    // Opens a gate however the test ends, so that no effect stays held.
    struct OpenAtEnd {
        // The guard holds a reference, so the gate must be declared before it and outlive it.
        // Locals are destroyed in reverse order, which opens the gate even when a failed assertion
        // leaves the test early.
        Gate& gate;
        ~OpenAtEnd() { gate.open(); }
    };

    // A dictation started with the system recogniser streaming beside it.
    void startSystemDictation() {
        setSettings([](DictovaSettings& s) {
            s.transcriptionMode = "system";
            s.systemTranscriptionLocale = "en-US";
        });
        makeStore();
        store->send(Feature::StartRecording{}, started(Engine::systemAnalyzer, "system"));
    }
};

// The expected calls are compared in order. While recording, the sleep assertion is released and
// the recorder stopped before the live session is ended, and the sound of a cancel comes last. A
// discard makes the same calls without the sound, since the user did not ask to abandon anything.
TEST_F(AbandonTest, EachPhaseStopsWhatItsDictationStarted) {
    struct Row {
        const char* name;
        Action action;
        bool recording;
        bool transcribing;
        bool enhancing;
        Engine engine;
        std::vector<std::string> calls;
    };
    const Row rows[] = {
        {"cancel, batch recording",
         Feature::Cancel{},
         true,
         false,
         false,
         Engine::none,
         {"sleep.allow", "recording.stop", "sound.cancel"}},
        {"cancel, local streaming: the recorder stops before the engine",
         Feature::Cancel{},
         true,
         false,
         false,
         Engine::localStreaming,
         {"sleep.allow", "recording.stop", "transcription.stopStreaming", "sound.cancel"}},
        {"cancel, system analyser: the microphone goes off first",
         Feature::Cancel{},
         true,
         false,
         false,
         Engine::systemAnalyzer,
         {"sleep.allow", "recording.stop", "system.cancelStreaming", "sound.cancel"}},
        {"cancel, realtime cloud",
         Feature::Cancel{},
         true,
         false,
         false,
         Engine::cloudRealtime,
         {"sleep.allow", "recording.stop", "streaming.disconnect", "sound.cancel"}},
        {"cancel while transcribing leaves the recorder alone",
         Feature::Cancel{},
         false,
         true,
         false,
         Engine::none,
         {"sound.cancel"}},
        {"cancel while enhancing",
         Feature::Cancel{},
         false,
         false,
         true,
         Engine::none,
         {"sound.cancel"}},
        {"discard, local streaming",
         Feature::Discard{},
         true,
         false,
         false,
         Engine::localStreaming,
         {"sleep.allow", "recording.stop", "transcription.stopStreaming"}},
        {"discard, realtime cloud",
         Feature::Discard{},
         true,
         false,
         false,
         Engine::cloudRealtime,
         {"sleep.allow", "recording.stop", "streaming.disconnect"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        State initial;
        initial.isRecording = row.recording;
        initial.isTranscribing = row.transcribing;
        initial.isEnhancing = row.enhancing;
        // A live engine means streaming, so this flag is derived from the row and the two cannot
        // disagree.
        initial.isStreaming = row.engine != Engine::none;
        initial.liveEngine = row.engine;
        // The mode is the same in every row while the engine varies. The system and cloud sessions
        // are still ended correctly, so the cleanup goes by the engine and not by the mode.
        initial.dictationMode = "local";
        initial.transcriptionMeta = TranscriptionMeta{};
        initial.lastTranscriptionText = "text";
        initial.partialTranscriptText = "partial";
        initial.committedTextBuffer = "committed";
        // Once recording is over the file already exists and the state owns its URL, so the cancel
        // has to delete it from there. In the recording rows the URL is not known until the
        // recorder has stopped.
        if (!row.recording) {
            initial.recordingURL = finishRecording();
        }
        makeStore(initial);
        const bool isCancel = std::holds_alternative<Feature::Cancel>(row.action);
        // The text fields are filled beforehand so that their clearing can be seen. Anything left
        // over would turn up in the next dictation's overlay.
        store->send(row.action, [&](State& s) {
            s.isRecording = false;
            s.isPrewarming = false;
            s.isStreaming = false;
            s.transcriptionMeta.reset();
            s.lastTranscriptionText.reset();
            s.partialTranscriptText.reset();
            s.committedTextBuffer.clear();
            s.liveEngine = Engine::none;
            s.dictationMode.reset();
            s.recordingURL.reset();
            // The discard rows begin with both flags off, so there is no change to expect for
            // them. A cancel has to end those phases as well.
            if (isCancel) {
                s.isTranscribing = false;
                s.isEnhancing = false;
            }
        });
        store->finish();
        // Grabs are left out of the ordered comparison and checked on their own, so their place
        // among the other calls is not fixed here.
        EXPECT_EQ(calls.withoutGrabs(), row.calls);
        EXPECT_TRUE(calls.contains("grab.dictationEscape()"));
        EXPECT_FALSE(std::filesystem::exists(recordingFile)) << "the recording is deleted";
        store.reset();
        calls.clear();
    }
}

// What a cancel or discard leaves of a dictation that was recording.
void abandonedWhileRecording(State& s) {
    // The buffer of settled text and the recording URL are not listed: in the tests that use this,
    // no text has been confirmed and the recorder has not yet handed over a file.
    s.isRecording = false;
    s.isStreaming = false;
    s.transcriptionMeta.reset();
    s.partialTranscriptText.reset();
    s.liveEngine = Engine::none;
    s.dictationMode.reset();
}

// A double-tap lock: the first tap's recording is too short and discarded, and the lock starts
// anew at once, while the discarded dictation's end may still be under way. The discarded
// dictation ends its own session and recording only, whatever order the threads run in:
// nothing of the lock is stopped by it.
TEST_F(AbandonTest, ALateEndOfADiscardedDictationNeverReachesTheNextOne) {
    // An open stream of partial texts keeps the first session alive, so there is a running session
    // for the discard to end.
    systemPartials = std::make_shared<AsyncStream<std::string>>();
    startSystemDictation();
    // The discard must meet a session that is fully up. Waiting for it to read buffers rules out a
    // discard that merely overtakes the start.
    ASSERT_TRUE(eventually([&] { return calls.contains("recording.buffers"); }));
    // The two actions follow each other without a pause, which lets the first dictation's cleanup
    // overlap the second one's start.
    store->send(Feature::Discard{}, abandonedWhileRecording);
    store->send(Feature::StartRecording{}, started(Engine::systemAnalyzer, "system"));
    systemPartials->finish();
    store->finish();
    // Sessions are numbered in the order they start. The one entry allowed is the cancel of the
    // first; "cancel 2" would mean that the late cleanup had reached the lock's session.
    EXPECT_EQ(systemEnds.all(), std::vector<std::string>{"cancel 1"});
    EXPECT_EQ(systemSessionsStarted, 2);
    // The number of stops is left open, because it depends on how far the first cleanup got before
    // the second start. What must hold is two starts, with a start as the last word.
    const auto recorder = calls.only({"recording.start", "recording.stop"});
    EXPECT_EQ(std::count(recorder.begin(), recorder.end(), "recording.start"), 2);
    ASSERT_FALSE(recorder.empty());
    EXPECT_EQ(recorder.back(), "recording.start") << "the lock's recording was stopped";
    // A late `sleep.allow` from the discarded dictation would let the machine sleep during the
    // lock's recording, so the last sleep call has to be the assertion.
    EXPECT_EQ(calls.only({"sleep"}).back(), "sleep.prevent(Dictova Voice Recording)");
    // The lock's Escape grab is the last word, whatever order the threads ran in.
    const auto grabs = calls.only({"grab.dictationEscape"});
    ASSERT_FALSE(grabs.empty());
    EXPECT_EQ(grabs.back(), "grab.dictationEscape(escape)");
}

// A start that does not come back (a realtime service that never answers, a model or a
// recogniser pack that never loads) holds nothing up: Escape stops the recorder and plays the
// cancel sound as soon as its own effect runs, the connect ends with the cancel, and the next
// press records at once.
TEST_F(AbandonTest, EscapeAndTheNextPressNeverWaitForAStartThatHangs) {
    // `engineStart` is the call recorded just before the start hangs. The test waits for it twice,
    // once for each dictation, to be sure that the hanging point was reached.
    struct Row {
        const char* name;
        Engine engine;
        std::string mode;
        std::string engineStart;
    };
    const Row rows[] = {
        {"realtime service that never answers", Engine::cloudRealtime, "cloud",
         "streaming.start(mistral,k,voxtral-mini-transcribe-realtime-2602)"},
        {"model that never loads", Engine::localStreaming, "local",
         "transcription.startStreaming(large-v3,48000)"},
        {"recogniser pack that never loads", Engine::systemAnalyzer, "system",
         "system.startStreaming(en-US)"},
    };
    isCloudApiKeySet().set(true);
    keys["dictova_mistral_key"] = "k";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        setSettings([&](DictovaSettings& s) {
            s.transcriptionMode = row.mode;
            s.cloudTranscriptionVendor = "mistral";
            s.cloudTranscriptionModel = "voxtral-mini-transcribe-realtime-2602";
            s.selectedModel = "large-v3";
            s.localStreamingEnabled = true;
        });
        auto load = std::make_shared<Gate>();
        const OpenAtEnd openAtEnd{*load};
        // One kind of start is blocked per row, and the others are set back explicitly because
        // these fixture fields keep their value from the row before.
        connectNeverAnswers = row.engine == Engine::cloudRealtime;
        modelLoadGate = row.engine == Engine::localStreaming ? load : nullptr;
        systemStartGate = row.engine == Engine::systemAnalyzer ? load : nullptr;
        makeStore();
        store->send(Feature::StartRecording{}, started(row.engine, row.mode));
        ASSERT_TRUE(eventually([&] { return calls.contains(row.engineStart); }));
        // Clearing here leaves the first start's calls out of the comparison after the cancel,
        // where a leftover sleep call would break the exact list.
        calls.clear();

        store->send(Feature::Cancel{}, abandonedWhileRecording);
        // The abandon has run to its end when the store settles: nothing it does waits.
        EXPECT_EQ(calls.only({"sleep", "recording", "sound"}),
                  (std::vector<std::string>{"sleep.allow", "recording.stop", "sound.cancel"}));
        // The connect is stopped by cancellation, so its end can be observed. The two gated loads
        // are held by the gate instead and stay stuck until it opens.
        if (row.engine == Engine::cloudRealtime) {
            EXPECT_TRUE(eventually([&] { return calls.contains("streaming.connectCancelled"); }))
                << "the cancel did not reach the connect";
        }

        // The second connect is allowed to answer. The model and recogniser gates are still
        // closed, so in those rows the new dictation has to record while its own start hangs too.
        connectNeverAnswers = false;
        calls.clear();
        store->send(Feature::StartRecording{}, started(row.engine, row.mode));
        EXPECT_TRUE(calls.contains("recording.start")) << "the press did not record at once";
        EXPECT_TRUE(eventually([&] { return calls.contains(row.engineStart); }));
        // Opening the gate lets the abandoned start return at last, in the middle of the new
        // recording. This is the moment when it could wrongly stop the recorder, and the check
        // below looks for that.
        load->open();
        store->finish();
        EXPECT_FALSE(calls.contains("recording.stop")) << "the old start stopped the new recording";
        store.reset();
        calls.clear();
    }
}

// The system recogniser still recognises the released dictation when the next press comes: the
// press records at once, the old text is dropped with its cancelled dictation (as the log
// says), and the new session is left alone.
TEST_F(AbandonTest, APressWhileTheRecogniserStillRecognisesRecordsAtOnce) {
    // The gate holds the recogniser between being asked to finish and delivering its text, the
    // window in which the next press arrives.
    systemFinishGate = std::make_shared<Gate>();
    const OpenAtEnd openAtEnd{*systemFinishGate};
    startSystemDictation();
    ASSERT_TRUE(eventually([&] { return calls.contains("system.startStreaming(en-US)"); }));
    // Three seconds of recording keep the stop from being taken for a short press, which would be
    // discarded and not transcribed.
    now = now.adding(3);
    store->send(Feature::StopRecording{}, [](State& s) {
        s.isRecording = false;
        s.isStreaming = false;
        s.isTranscribing = true;
        s.transcriptionMeta->asrVendor = std::string(Transcript::systemRecognizerVendor);
        // A system session recognises while the user is speaking, so its processing time counts
        // from the start of the recording and not from the stop.
        s.transcriptionMeta->asrStartTime = s.recordingStartTime;
    });
    // "finish 1" shows that the first session has been asked to finish and now waits at the gate,
    // so the press below does come during recognition.
    ASSERT_TRUE(eventually([&] { return systemEnds.contains("finish 1"); }));

    // The first dictation also recorded a `recording.start`. With the calls emptied, the check
    // after the press can be met by the new recording alone.
    calls.clear();
    // A press during transcription is turned into two actions, a cancel and then a start. The
    // order matters, because a cancel after the start would clear the new dictation's engine and
    // mode.
    store->send(Feature::HotKeyPressed{});
    store->receive(Feature::Cancel{}, [](State& s) {
        s.isTranscribing = false;
        s.transcriptionMeta.reset();
        s.liveEngine = Engine::none;
        s.dictationMode.reset();
    });
    store->receive(Feature::StartRecording{}, started(Engine::systemAnalyzer, "system"));
    EXPECT_TRUE(calls.contains("recording.start")) << "the press waited for the recogniser";
    EXPECT_TRUE(eventually([&] { return systemSessionsStarted == 2; }));

    // The old recognition can now complete. Its text must go nowhere, and neither the running
    // recorder nor session 2 may be touched by its end.
    systemFinishGate->open();
    store->finish();
    EXPECT_FALSE(calls.contains("recording.stop"));
    EXPECT_FALSE(systemEnds.contains("cancel 2"));
    EXPECT_FALSE(systemEnds.contains("finish 2"));
    EXPECT_TRUE(pasted().empty()) << "the cancelled dictation's text arrived";
    // The words are thrown away on purpose, and the log says so.
    EXPECT_TRUE(
        logs.contains("Cancelled 1 dictation(s) still being transcribed; their text is discarded"));
}

// A discard applies to a recording, so one that arrives while transcribing is ignored, although a
// cancel at that point would act. A cancel while idle has nothing to end. The calls are not
// cleared between the two stores, so the final check covers both.
TEST_F(AbandonTest, NothingToAbandonDoesNothing) {
    State transcribing;
    transcribing.isTranscribing = true;
    makeStore(transcribing);
    store->send(Feature::Discard{});
    store.reset();
    makeStore();
    store->send(Feature::Cancel{});
    store->finish();
    EXPECT_TRUE(calls.all().empty());
}

TEST_F(AbandonTest, APressWhileTranscribingCancelsTheOldDictationAndRecordsAnew) {
    State transcribing;
    transcribing.isTranscribing = true;
    transcribing.dictationMode = "local";
    // The earlier dictation has its file already. The cancel must delete it, as the new recording
    // will not take it over.
    transcribing.recordingURL = finishRecording();
    makeStore(transcribing);
    store->send(Feature::HotKeyPressed{});
    store->receive(Feature::Cancel{}, [](State& s) {
        s.isTranscribing = false;
        s.dictationMode.reset();
        s.recordingURL.reset();
    });
    store->receive(Feature::StartRecording{}, started(Engine::none, "local"));
    store->finish();
    // The recorder was idle when the press came, so there was nothing to stop, and no sleep
    // assertion to release. A stop here could hit the recording that is just starting.
    EXPECT_FALSE(calls.contains("recording.stop"));
    EXPECT_FALSE(calls.contains("sleep.allow"));
    EXPECT_TRUE(calls.contains("recording.start"));
    EXPECT_TRUE(calls.contains("sound.cancel"));
    EXPECT_FALSE(std::filesystem::exists(recordingFile)) << "the old recording is deleted";
}

// The messages come at 0 and 2 seconds, and the clear is due at 5, three seconds after the second
// one. The new message has to replace the first timer, not run beside it.
TEST_F(AbandonTest, ShowErrorStaysThreeSecondsAfterTheLastMessage) {
    makeStore();
    store->send(Feature::ShowError{"first"}, [](State& s) { s.errorMessage = "first"; });
    store->advance(2s);
    store->send(Feature::ShowError{"second"}, [](State& s) { s.errorMessage = "second"; });
    // This step passes the 3 second mark, where the first message's timer would have fired. No
    // clear is expected there, so the second message keeps its full time.
    store->advance(2s);
    store->advance(1s);
    store->receive(Feature::ClearError{}, [](State& s) { s.errorMessage.reset(); });
}

// The message goes into `error`, while `errorMessage`, which the overlay shows, keeps its old
// value. Ending the prewarming flag as well matters when the failure happens during a model load.
TEST_F(AbandonTest, ATranscriptionErrorDeletesTheRecordingAndShowsNothing) {
    State transcribing;
    transcribing.isTranscribing = true;
    transcribing.isPrewarming = true;
    transcribing.errorMessage = "shown";
    makeStore(transcribing);
    store->send(Feature::TranscriptionError{"boom", finishRecording()}, [](State& s) {
        s.isTranscribing = false;
        s.isPrewarming = false;
        s.error = "boom";
    });
    store->finish();
    EXPECT_FALSE(std::filesystem::exists(recordingFile));
    // Releasing Escape is the single call: no sound is played, and the recorder was not running.
    EXPECT_EQ(calls.all(), std::vector<std::string>{"grab.dictationEscape()"});
}

// MARK: stop

class StopTest : public DictationTest {
  protected:
    // A recording that began two seconds ago, with the streaming flag derived from the engine. The
    // metadata is filled in because the stop writes the vendor, the model and the recognition
    // start into it.
    State recordingState(const std::string& mode, Engine engine) {
        State s;
        s.isRecording = true;
        s.recordingStartTime = now.adding(-2);
        s.isStreaming = engine != Engine::none;
        s.liveEngine = engine;
        s.dictationMode = mode;
        TranscriptionMeta meta;
        meta.pipelineStartTime = now.adding(-2);
        s.transcriptionMeta = meta;
        return s;
    }
};

// Each row puts the engine into the state and checks which backend handles the audio. The steps
// they share come first: release sleep, play the stop sound, stop the recorder. After that the
// road branches.
TEST_F(StopTest, TheRoadFollowsTheDictationsEngine) {
    struct Row {
        const char* name;
        std::string mode;
        Engine engine;
        std::string model;
        std::string vendor;
        std::optional<std::string> locale;
        std::optional<std::string> label;
        std::optional<std::string> metaModel;
        std::optional<double> asrStart;  // seconds from now; none: left unset
        bool prewarming;
        std::vector<std::string> calls;
    };
    const Row rows[] = {
        {"a: system batch",
         "system",
         Engine::none,
         "m",
         "openai",
         "de-DE",
         "Apple Speech Recognition",
         std::nullopt,
         0.0,
         false,
         {"sleep.allow", "sound.stopRecording", "recording.stop", "system.transcribeFile(de-DE)"}},
        {"b: local batch, Parakeet",
         "local",
         Engine::none,
         "parakeet-tdt-0.6b-v3-coreml",
         "openai",
         std::nullopt,
         "Parakeet",
         "parakeet-tdt-0.6b-v3-coreml",
         0.0,
         true,
         {"sleep.allow", "sound.stopRecording", "recording.stop",
          "transcription.transcribe(parakeet-tdt-0.6b-v3-coreml,auto)"}},
        {"b: local batch, Qwen3",
         "local",
         Engine::none,
         "qwen3-asr-0.6b-coreml",
         "openai",
         std::nullopt,
         "Qwen3",
         "qwen3-asr-0.6b-coreml",
         0.0,
         true,
         {"sleep.allow", "sound.stopRecording", "recording.stop",
          "transcription.transcribe(qwen3-asr-0.6b-coreml,auto)"}},
        {"b: local batch, Whisper",
         "local",
         Engine::none,
         "large-v3",
         "openai",
         std::nullopt,
         "Whisper",
         "large-v3",
         0.0,
         true,
         {"sleep.allow", "sound.stopRecording", "recording.stop",
          "transcription.transcribe(large-v3,auto)"}},
        {"c: cloud batch without a key",
         "cloud",
         Engine::none,
         "whisper-1",
         "groq",
         std::nullopt,
         "Groq",
         "whisper-1",
         0.0,
         false,
         {"sleep.allow", "sound.stopRecording", "recording.stop",
          "keychain.get(dictova_groq_key)"}},
        {"d: local streaming",
         "local",
         Engine::localStreaming,
         "large-v3",
         "openai",
         std::nullopt,
         "Whisper (Streaming)",
         "large-v3",
         std::nullopt,
         false,
         {"sleep.allow", "sound.stopRecording", "recording.stop", "transcription.stopStreaming",
          "transcription.transcribe(large-v3,auto)"}},
        {"e: system streaming",
         "system",
         Engine::systemAnalyzer,
         "m",
         "openai",
         std::nullopt,
         "Apple Speech Recognition",
         std::nullopt,
         -2.0,
         false,
         {"sleep.allow", "sound.stopRecording", "recording.stop", "system.stopStreaming"}},
    };
    // Empty texts end a dictation without anything to insert, which keeps the expected calls down
    // to the transcription itself. In the local streaming row they also make the stop fall back to
    // the batch model.
    batchText = "";
    systemText = "";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        setSettings([&](DictovaSettings& s) {
            s.transcriptionMode = row.mode;
            s.selectedModel = row.model;
            s.cloudTranscriptionVendor = row.vendor;
            s.cloudTranscriptionModel = row.model;
            s.systemTranscriptionLocale = row.locale;
            // Streaming is enabled for the batch rows too. They still take the batch road, because
            // the engine chosen at the start decides and not the current setting.
            s.localStreamingEnabled = true;
        });
        makeStore(recordingState(row.mode, row.engine));
        store->send(Feature::StopRecording{}, [&](State& s) {
            s.isRecording = false;
            s.isTranscribing = true;
            s.isPrewarming = row.prewarming;
            s.isStreaming = false;
            s.transcriptionMeta->asrVendor = row.label;
            s.transcriptionMeta->asrModel = row.metaModel;
            // A batch starts recognising at the stop, so its offset is 0, and a system session
            // started with the recording, so its offset is -2. Local streaming leaves the field
            // unset at this point.
            if (row.asrStart) {
                s.transcriptionMeta->asrStartTime = now.adding(*row.asrStart);
            }
        });
        // No key is stored for this row, so the road ends at the keychain lookup with an error,
        // and the recording is deleted just as after a result.
        if (row.mode == "cloud") {
            store->receive(
                Feature::TranscriptionError{"No API key configured for cloud transcription.",
                                            recordingFile},
                [](State& s) {
                    s.isTranscribing = false;
                    s.error = "No API key configured for cloud transcription.";
                    s.dictationMode.reset();
                    s.liveEngine = Engine::none;
                });
        } else {
            store->receive(Feature::TranscriptionResult{"", recordingFile}, [&](State& s) {
                s.isTranscribing = false;
                s.isPrewarming = false;
                if (row.asrStart) {
                    // The clock does not move between stop and result, so the processing time is
                    // the offset with its sign turned: 2 seconds for system streaming and 0 for
                    // the batches. Without a start time no duration is set.
                    s.transcriptionMeta->asrProcessingTime = -*row.asrStart;
                }
                s.dictationMode.reset();
                s.liveEngine = Engine::none;
            });
        }
        store->finish();
        EXPECT_EQ(calls.withoutGrabs(), row.calls);
        EXPECT_TRUE(calls.contains("grab.dictationEscape()"));
        EXPECT_FALSE(std::filesystem::exists(recordingFile));
        // The two second recording is above the minimum of 0.20, so the decision is to transcribe.
        // The times are written in UTC and lie the same two seconds apart.
        EXPECT_TRUE(logs.contains(
            "Recording stopped duration=2.000s start=2026-05-09T06:13:18Z stop="
            "2026-05-09T06:13:20Z decision=proceedToTranscription minimumKeyTime=0.20 "
            "hotkeyHasKey=false"));
        store.reset();
        calls.clear();
    }
}

// The key is stored but the keyring does not answer: the user is told so, not that it is
// missing.
TEST_F(StopTest, AKeyringThatCannotBeReachedIsNotReportedAsAMissingKey) {
    keys["dictova_groq_key"] = "stored";
    // The key exists, but reading it fails. An empty answer and a failed lookup must stay apart,
    // or the user would be sent to enter a key that is already stored.
    keyringUnreachable = true;
    setSettings([](DictovaSettings& s) {
        s.transcriptionMode = "cloud";
        s.cloudTranscriptionVendor = "groq";
        s.cloudTranscriptionModel = "whisper-1";
    });
    makeStore(recordingState("cloud", Engine::none));
    store->send(Feature::StopRecording{}, [&](State& s) {
        s.isRecording = false;
        s.isTranscribing = true;
        s.transcriptionMeta->asrVendor = "Groq";
        s.transcriptionMeta->asrModel = "whisper-1";
        s.transcriptionMeta->asrStartTime = now;
    });
    // The full text with its cause is kept in `error`. The overlay gets the shorter sentence
    // without the technical detail, through a separate `ShowError`.
    const std::string unreachable = "The keyring could not be reached: Timeout was reached";
    store->receive(Feature::TranscriptionError{unreachable, recordingFile}, [&](State& s) {
        s.isTranscribing = false;
        s.error = unreachable;
        s.dictationMode.reset();
        s.liveEngine = Engine::none;
    });
    store->receive(Feature::ShowError{"The keyring could not be reached"},
                   [](State& s) { s.errorMessage = "The keyring could not be reached"; });
    // The message clears itself after three seconds. The test runs that timer out so that no
    // effect is left pending at the end.
    store->advance(3s);
    store->receive(Feature::ClearError{}, [](State& s) { s.errorMessage.reset(); });
    store->finish();
    EXPECT_FALSE(logs.contains("No API key configured"));
}

// The final text comes from the service after the commit, so the stop produces no result by
// itself. The finished file is remembered as pending until that text arrives.
TEST_F(StopTest, ARealtimeStopCommitsAndWaitsForText) {
    isCloudApiKeySet().set(true);
    setSettings([](DictovaSettings& s) {
        s.transcriptionMode = "cloud";
        s.cloudTranscriptionVendor = "mistral";
        s.cloudTranscriptionModel = "voxtral-mini-transcribe-realtime-2602";
    });
    makeStore(recordingState("cloud", Engine::cloudRealtime));
    store->send(Feature::StopRecording{}, [this](State& s) {
        s.isRecording = false;
        s.isTranscribing = true;
        s.isStreaming = false;
        s.transcriptionMeta->asrVendor = "Mistral";
        s.transcriptionMeta->asrModel = "voxtral-mini-transcribe-realtime-2602";
        s.transcriptionMeta->asrStartTime = now.adding(-2);
    });
    store->receive(Feature::StreamingAudioReady{recordingFile}, [this](State& s) {
        s.recordingURL = recordingFile;
        // The same file is held in two fields: `recordingURL` for deleting it on a cancel and the
        // pending field for pairing it with the text still to come.
        s.pendingStreamingAudioURL = recordingFile;
    });
    EXPECT_EQ(calls.withoutGrabs(),
              (std::vector<std::string>{"sleep.allow", "sound.stopRecording", "recording.stop",
                                        "streaming.commit"}));
    // No text is sent in this test, so the dictation would go on waiting. The cancel ends it,
    // clears both fields and removes the file.
    store->send(Feature::Cancel{}, [](State& s) {
        s.isTranscribing = false;
        s.transcriptionMeta.reset();
        s.pendingStreamingAudioURL.reset();
        s.dictationMode.reset();
        s.liveEngine = Engine::none;
        s.recordingURL.reset();
    });
    store->finish();
    EXPECT_FALSE(std::filesystem::exists(recordingFile));
}

TEST_F(StopTest, AShortModifierOnlyPressIsDiscardedAndReleasesSleep) {
    setSettings([](DictovaSettings& s) { s.hotkey = optionHotKey; });
    State state = recordingState("local", Engine::localStreaming);
    // A press of 0.1 seconds is below the 0.20 minimum. With a hotkey made of modifiers alone it
    // is taken for an ordinary use of the modifier and not for a dictation.
    state.recordingStartTime = now.adding(-0.1);
    makeStore(state);
    // The state goes straight back to idle without passing through transcribing, and the metadata
    // is dropped because there will be no transcript to attach it to.
    store->send(Feature::StopRecording{}, [](State& s) {
        s.isRecording = false;
        s.isStreaming = false;
        s.transcriptionMeta.reset();
        s.dictationMode.reset();
        s.liveEngine = Engine::none;
    });
    store->finish();
    // Neither the stop sound nor the cancel sound is played, so using Option for something else
    // stays silent. The sleep assertion and the engine still have to be released, as the start had
    // taken both.
    EXPECT_EQ(calls.withoutGrabs(), (std::vector<std::string>{"sleep.allow", "recording.stop",
                                                              "transcription.stopStreaming"}));
    EXPECT_FALSE(std::filesystem::exists(recordingFile));
    EXPECT_TRUE(logs.contains("decision=discardShortRecording"));
    EXPECT_TRUE(logs.contains("Discarding short recording per decision discardShortRecording"));
}

TEST_F(StopTest, WithoutAStartTimeTheLogSaysSo) {
    // A hotkey with an ordinary key is a deliberate press, so the recording is transcribed even
    // though its duration counts as zero.
    setSettings([](DictovaSettings& s) { s.hotkey = commandShiftX; });
    State state = recordingState("local", Engine::none);
    state.recordingStartTime.reset();
    batchText = "";
    makeStore(state);
    store->send(Feature::StopRecording{}, [this](State& s) {
        s.isRecording = false;
        s.isTranscribing = true;
        s.isPrewarming = true;
        s.transcriptionMeta->asrVendor = "Parakeet";
        s.transcriptionMeta->asrModel = "parakeet-tdt-0.6b-v3-coreml";
        s.transcriptionMeta->asrStartTime = now;
    });
    // The transcription's outcome does not matter to this test, so the actions it sends back are
    // dropped unchecked.
    store->skipReceivedActions();
    EXPECT_TRUE(logs.contains("Recording stopped duration=0.000s start=nil"));
    EXPECT_TRUE(logs.contains("hotkeyHasKey=true"));
}

// Without a language there is nothing to hand the recogniser, but the recorder is already running.
// It has to be stopped and its file deleted before the error is reported, or the microphone would
// stay on.
TEST_F(StopTest, SystemModeWithoutALanguageStopsTheRecorder) {
    setSettings([](DictovaSettings& s) { s.transcriptionMode = "system"; });
    makeStore(recordingState("system", Engine::none));
    // The vendor and the recognition start are left out of the expected change, since no
    // recognition begins.
    store->send(Feature::StopRecording{}, [](State& s) {
        s.isRecording = false;
        s.isTranscribing = true;
    });
    store->receive(Feature::TranscriptionError{"No language selected for system transcription.",
                                               recordingFile},
                   [](State& s) {
                       s.isTranscribing = false;
                       s.error = "No language selected for system transcription.";
                       s.dictationMode.reset();
                   });
    store->finish();
    // The stop sound is missing from this list: it belongs to a stop that goes on to transcribe.
    EXPECT_EQ(calls.withoutGrabs(), (std::vector<std::string>{"sleep.allow", "recording.stop"}));
    EXPECT_FALSE(std::filesystem::exists(recordingFile));
}

TEST_F(StopTest, ASettingsChangeAfterTheStartStillStopsTheStartedEngine) {
    setSettings([](DictovaSettings& s) {
        s.transcriptionMode = "local";
        s.selectedModel = "large-v3";
        s.localStreamingEnabled = true;
    });
    makeStore();
    store->send(Feature::StartRecording{}, started(Engine::localStreaming, "local"));
    // The mode changes while the microphone is on. The stop must not follow it, or the local
    // engine would be left running and a cloud session that was not opened would be told to
    // commit.
    setSettings([](DictovaSettings& s) {
        s.transcriptionMode = "cloud";
        s.cloudTranscriptionVendor = "openai";
        s.cloudTranscriptionModel = "whisper-1";
    });
    now = now.adding(2);
    // The start's own calls are removed, so the checks below speak about the stop alone.
    calls.clear();
    batchText = "";
    store->send(Feature::StopRecording{}, [this](State& s) {
        s.isRecording = false;
        s.isTranscribing = true;
        s.isStreaming = false;
        s.transcriptionMeta->asrVendor = "Whisper (Streaming)";
        s.transcriptionMeta->asrModel = "large-v3";
    });
    store->skipReceivedActions();
    store->finish();
    EXPECT_TRUE(calls.contains("transcription.stopStreaming"));
    EXPECT_FALSE(calls.contains("streaming.commit"));
    // Streaming gave no text here, so a batch pass follows. Even that fallback must stay with the
    // local model, without reading a cloud key.
    EXPECT_TRUE(calls.only({"cloud", "keychain"}).empty()) << "a local dictation is not uploaded";
}

}  // namespace
}  // namespace dictova::testing
