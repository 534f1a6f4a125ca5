// The home feature: the trial dictation from start to text, its clean-up rules and failures,
// the settings it takes at stop, and the newest changelog entry.
#include "features/home/HomeFixture.h"

#include <fstream>

#include "core/rules/WordRules.h"

namespace dictova::testing {
namespace {

// TEST_F takes the suite name from the fixture class, so this empty subclass gives the trial tests
// a suite of their own while they share the fakes of HomeTest.
class HomeFeatureTrial : public HomeTest {};

TEST_F(HomeFeatureTrial, WithoutAReadyModelOnlyAsksForTheModelDownload) {
    // Set before the store exists, so the flag is already down when the start arrives. The other
    // trials leave it alone and do record.
    modelBootstrapState().withLock([](ModelBootstrapState& s) { s.isModelReady = false; });
    makeStore();
    store->send(Feature::TryStartRecording{});
    store->receive(Feature::NavigateToModelDownload{});
    store->finish();
    // The sounds, the recorder's start and stop and the hub each log their calls, so an empty log
    // shows that the refused start reached none of them.
    EXPECT_TRUE(calls.all().empty());
}

TEST_F(HomeFeatureTrial, StopWhileIdleDoesNothing) {
    makeStore();
    store->send(Feature::TryStopRecording{});
    store->finish();
    // A stop that went through would log "play(stop)" and have the fake recorder write its file.
    EXPECT_TRUE(calls.all().empty());
}

TEST_F(HomeFeatureTrial, RecordsMetersTranscribesAndDeletesTheRecording) {
    setSettings([](DictovaSettings& s) { s.selectedModel = "ggml-tiny"; });
    State initial;
    // An error left by an earlier trial, so that the start has something to clear.
    initial.tryError = "No speech detected";
    makeStore(initial);

    store->send(Feature::TryStartRecording{}, [](State& s) {
        s.isRecording = true;
        s.tryError.reset();
    });
    // Both numbers are exact in binary, so the meter can be compared with plain equality. The
    // fixture hands out levels as the recorder's stream, and what is yielded here comes back as
    // MeterUpdated.
    const Meter level{0.5, 0.75};
    levels->yield(level);
    store->receive(Feature::MeterUpdated{level}, [&](State& s) { s.meter = level; });

    // Both flags change with the stop itself, ahead of any answer. isTranscribing then stays up
    // until the result or the failure arrives.
    store->send(Feature::TryStopRecording{}, [](State& s) {
        s.isRecording = false;
        s.isTranscribing = true;
    });
    receiveTrialAnswer("hello world");

    // The whole order counts: the stop sound comes before the recorder stops, and the hub comes
    // last because it needs the file that the stop returns. Reading the meter leaves no entry, as
    // that fake does not log.
    EXPECT_EQ(calls.all(), (std::vector<std::string>{"play(start)", "recording.start", "play(stop)",
                                                     "recording.stop", "transcribe"}));
    const auto requests = transcribeRequests();
    // ASSERT rather than EXPECT, since the lines below index the first request.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].file, recordingFile);
    EXPECT_EQ(requests[0].model, "ggml-tiny");
    // No output language: the engine detects it. The trial keeps timestamps and blanks.
    EXPECT_EQ(requests[0].options.language, std::nullopt);
    EXPECT_EQ(requests[0].options.task, WhisperDecodingOptions::Task::transcribe);
    EXPECT_TRUE(requests[0].options.timestamps);
    EXPECT_FALSE(requests[0].options.suppressBlank);
    EXPECT_FLOAT_EQ(requests[0].options.temperature, 0.0f);
    // 0.2 has no exact binary form, hence the comparison that allows for rounding.
    EXPECT_FLOAT_EQ(requests[0].options.temperatureIncrement, 0.2f);
    // The fake recorder did write this file at the stop, so its absence means the feature removed
    // it.
    EXPECT_FALSE(std::filesystem::exists(recordingFile));
    // The meter keeps its last value after the recording ends.
    EXPECT_EQ(store->state().meter, level);
}

TEST_F(HomeFeatureTrial, ANewStartClearsTheTextsAndRestartsTheMeter) {
    State initial;
    initial.tryResult = "before";
    initial.tryError = "failed";
    makeStore(initial);
    store->send(Feature::TryStartRecording{}, [](State& s) {
        s.isRecording = true;
        s.tryResult.reset();
        s.tryError.reset();
    });
    // No test of the flags: the second start plays and starts again, and the meter loop of
    // the first is cancelled before the new one reads.
    store->send(Feature::TryStartRecording{});
    levels->yield(Meter{0.25, 0.25});
    store->receive(Feature::MeterUpdated{Meter{0.25, 0.25}}, [](State& s) {
        s.meter = Meter{0.25, 0.25};
    });
    // No stop is sent in this test, so the meter loop of the second start is still waiting for
    // levels and has to be cancelled before finish.
    store->cancelInFlightEffects();
    store->finish();
    // There is no "recording.stop" between the pairs: a second start does not stop the first one.
    EXPECT_EQ(calls.all(), (std::vector<std::string>{"play(start)", "recording.start",
                                                     "play(start)", "recording.start"}));
}

TEST_F(HomeFeatureTrial, AStopSentBeforeTheRecorderStartedWaitsForIt) {
    // The fake recorder waits on this gate before it logs its start, so the gate has to be in
    // place before the start is sent.
    startGate = std::make_shared<Gate>();
    makeStore();
    recordTrial();
    // The recorder is still starting: stopping it now would leave it on once it has started.
    EXPECT_EQ(calls.all(), std::vector<std::string>{"play(start)"});
    // Once the gate opens, the start completes first and the waiting stop follows, which gives the
    // same five entries as a trial without any delay.
    startGate->open();
    receiveTrialAnswer("hello world");
    EXPECT_EQ(calls.all(), (std::vector<std::string>{"play(start)", "recording.start", "play(stop)",
                                                     "recording.stop", "transcribe"}));
}

TEST_F(HomeFeatureTrial, CleansTheTextAsADictationWould) {
    // One transcript with the settings that act on it. Remappings have no switch here and are the
    // same for every row.
    struct Row {
        const char* name;
        std::string transcript;
        bool removalsEnabled;
        std::optional<std::string> outputLanguage;
        std::string transcriptionMode;
        std::string expected;
    };
    // In the first row "um" is removed, and the remaining "hello word" is remapped to "Hello
    // world". With removals off the "um" stays and only the remapping applies. The three Chinese
    // rows share one input: it becomes Traditional when no output language is set, in either mode,
    // and is left as it is for "zh-Hans".
    const Row rows[] = {
        {"removals and remappings", "um hello word", true, "en", "local", "Hello world"},
        {"removals off, remappings still on", "um hello word", false, "en", "local",
         "um Hello world"},
        {"Simplified becomes Traditional", "这是测试", true, std::nullopt, "local", "這是測試"},
        {"Traditional whatever the mode", "这是测试", true, std::nullopt, "system", "這是測試"},
        {"zh-Hans stays Simplified", "这是测试", true, "zh-Hans", "local", "这是测试"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row writes all five settings, so nothing carries over from the row before.
        setSettings([&](DictovaSettings& s) {
            s.wordRemovalsEnabled = row.removalsEnabled;
            s.wordRemovals = {WordRemoval{Uuid::random(), true, "um"}};
            s.wordRemappings = {WordRemapping{Uuid::random(), true, "hello word", "Hello world"}};
            s.outputLanguage = row.outputLanguage;
            s.transcriptionMode = row.transcriptionMode;
        });
        transcript = row.transcript;
        makeStore();
        recordTrial();
        receiveTrialAnswer(row.expected);
        // Ends this row's store before the next row changes the settings and the transcript.
        store.reset();
    }
}

TEST_F(HomeFeatureTrial, TextRemovedToNothingReadsNoSpeechDetected) {
    setSettings([](DictovaSettings& s) {
        s.wordRemovalsEnabled = true;
        s.wordRemovals = {WordRemoval{Uuid::random(), true, "um"}};
    });
    // The removed word is the entire transcript. Nothing is left to show, so the trial ends as a
    // failure and not as an empty result.
    transcript = "um";
    makeStore();
    recordTrial();
    store->receive(Feature::TryTranscriptionFailed{"No speech detected"}, [](State& s) {
        s.isTranscribing = false;
        s.tryError = "No speech detected";
    });
    // The file is looked for only after finish, when no effect is left running.
    store->finish();
    EXPECT_FALSE(std::filesystem::exists(recordingFile));
}

TEST_F(HomeFeatureTrial, AnErrorShowsItsTextAndDeletesTheRecording) {
    // The cloud mode does not matter: a trial always goes to the on-device hub.
    setSettings([](DictovaSettings& s) {
        s.transcriptionMode = "cloud";
        s.selectedModel = "ggml-base";
    });
    // The fake hub notes the request before it throws, so the test can check both the model asked
    // for and the message, which reaches tryError unchanged.
    transcribeError = "Model ggml-base is not downloaded";
    makeStore();
    recordTrial();
    store->receive(Feature::TryTranscriptionFailed{"Model ggml-base is not downloaded"},
                   [](State& s) {
                       s.isTranscribing = false;
                       s.tryError = "Model ggml-base is not downloaded";
                   });
    store->finish();
    ASSERT_EQ(transcribeRequests().size(), 1u);
    EXPECT_EQ(transcribeRequests()[0].model, "ggml-base");
    EXPECT_FALSE(std::filesystem::exists(recordingFile));
}

TEST_F(HomeFeatureTrial, TakesTheSettingsAtStopAndClearIsOverwrittenByALateResult) {
    setSettings([](DictovaSettings& s) {
        s.selectedModel = "ggml-small";
        s.outputLanguage = "de";
    });
    // Holds the hub's answer back, so that the settings can change and the clear can be sent while
    // the transcription is still open.
    transcribeGate = std::make_shared<Gate>();
    makeStore();
    recordTrial();
    // None of this may reach the running trial. The request keeps "ggml-small" and "de", and the
    // text stays "hello world" where the new remapping would have made it "bye world".
    setSettings([](DictovaSettings& s) {
        s.selectedModel = "ggml-large";
        s.outputLanguage = "fr";
        s.wordRemappings = {WordRemapping{Uuid::random(), true, "hello", "bye"}};
    });
    // Clearing does not cancel the transcription: the answer released below still arrives and
    // fills tryResult.
    store->send(Feature::TryClear{});
    transcribeGate->open();
    receiveTrialAnswer("hello world");
    ASSERT_EQ(transcribeRequests().size(), 1u);
    EXPECT_EQ(transcribeRequests()[0].model, "ggml-small");
    EXPECT_EQ(transcribeRequests()[0].options.language, "de");
}

TEST_F(HomeFeatureTrial, LeavesHistoryAndStatisticsFilesAlone) {
    const auto historyFile = home.appFolder() / "transcription_history.json";
    const auto statsFile = home.appFolder() / "usage_stats.json";
    const std::string historyText = R"({"history":[]})";
    const std::string statsText =
        R"({"totalDurationSeconds":12,"totalCharacterCount":40,"sessionCount":2})";
    // Both files exist before the store does, and they are compared as raw text, so even a rewrite
    // that only changed the spacing would show.
    TestHome::write(historyFile, historyText);
    TestHome::write(statsFile, statsText);
    makeStore();
    recordTrial();
    store->receive<Feature::TryTranscriptionResult>([](State& s) {
        s.isTranscribing = false;
        s.tryResult = "hello world";
    });
    store->finish();
    store.reset();
    // The files are read after the store and the shared values have been dropped, so that a write
    // made during that teardown would be noticed too.
    resetSharedValuesForTesting();
    EXPECT_EQ(TestHome::read(historyFile), historyText);
    EXPECT_EQ(TestHome::read(statsFile), statsText);
}

TEST_F(HomeFeatureTrial, TheSheetFlagFollowsItsBinding) {
    makeStore();
    store->send(Feature::Binding::set("showingFullChangelog", &State::showingFullChangelog, true),
                [](State& s) { s.showingFullChangelog = true; });
    store->send(Feature::Binding::set("showingFullChangelog", &State::showingFullChangelog, false),
                [](State& s) { s.showingFullChangelog = false; });
}

class HomeFeatureChangelog : public HomeTest {};

TEST_F(HomeFeatureChangelog, TaskLoadsTheNewestVersionEntry) {
    // Without a file no changelog.md is written; without an expected text the feature must report
    // that it found no entry.
    struct Row {
        const char* name;
        std::optional<std::string> file;
        std::optional<std::string> expected;
    };
    // The entry starts at the first heading with a version number, so "Unreleased" is passed over.
    // It runs to the next "##" heading: "### Added" belongs to it, "## 1.1.0" does not, and the
    // blank line between them is trimmed.
    const Row rows[] = {
        {"no resource", std::nullopt, std::nullopt},
        {"unreleased section skipped",
         "# Changelog\n\n## Unreleased\n- soon\n\n## 1.2.0\n### Added\n- Home tab\n\n## 1.1.0\n- "
         "old\n",
         "## 1.2.0\n### Added\n- Home tab"},
        {"no version heading", "# Changelog\n\n## Next\n- soon\n", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Takes away the file of the previous row. Removing a file that does not exist is no
        // error, which the first row depends on.
        std::filesystem::remove(resources / "changelog.md");
        if (row.file) {
            TestHome::write(resources / "changelog.md", *row.file);
        }
        makeStore();
        store->send(Feature::Task{});
        if (row.expected) {
            store->receive(Feature::ChangelogLoaded{row.expected},
                           [&](State& s) { s.latestChangelog = row.expected; });
        } else {
            // The action arrives even when there is nothing to show, so it has to be received here
            // as well.
            store->receive(Feature::ChangelogLoaded{std::nullopt});
        }
        store->finish();
        store.reset();
    }
}

}  // namespace
}  // namespace dictova::testing
