// The last step of a dictation: the history entry with its recording, the statistics, the
// insertion, the sound and the clear-text timer.
#include <chrono>

#include <sys/stat.h>
#include <unistd.h>

#include "features/transcription/DictationFixture.h"
#include "core/files/AppFiles.h"
#include "features/transcription/WaitingRecordings.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryFolder.h"

namespace dictova::testing {
namespace {

using namespace std::chrono_literals;

class FinishDictation : public DictationTest {
  protected:
    Transcript stored(int n) {
        Transcript t;
        t.id = uuidNumber(100 + n);
        t.text = "old " + std::to_string(n);
        t.audioPath = home.root() / ("old-" + std::to_string(n) + ".wav");
        return t;
    }
};

TEST_F(FinishDictation, SavesCountsPastesAndPlaysInOrder) {
    State state = transcribingState();
    state.sourceAppBundleID = "org.gnome.TextEditor";
    state.sourceAppName = "Text Editor";
    TranscriptionMeta meta;
    meta.pipelineStartTime = now.adding(-3);
    meta.asrStartTime = now.adding(-1);
    meta.asrVendor = "Whisper";
    meta.asrModel = "large-v3";
    meta.language = "en";
    state.transcriptionMeta = meta;
    makeStore(state);
    store->send(Feature::TranscriptionResult{"Hello world", finishRecording()},
                finishedWith("Hello world"));
    clearText();
    store->finish();
    EXPECT_EQ(calls.all(), (std::vector<std::string>{"persistence.save", "paste(Hello world)",
                                                     "sound.pasteTranscript"}));
    const auto history = transcriptionHistory().get().history;
    ASSERT_EQ(history.size(), 1u);
    const Transcript& entry = history[0];
    EXPECT_EQ(entry.id, uuidNumber(0));
    EXPECT_EQ(entry.text, "Hello world");
    EXPECT_EQ(entry.audioPath, home.root() / "saved-recording.wav");
    EXPECT_TRUE(std::filesystem::exists(entry.audioPath));
    EXPECT_EQ(entry.duration, 3.0);
    EXPECT_EQ(entry.sourceAppBundleID, "org.gnome.TextEditor");
    EXPECT_EQ(entry.sourceAppName, "Text Editor");
    EXPECT_EQ(entry.language, "en");
    EXPECT_EQ(entry.asrVendor, "Whisper");
    EXPECT_EQ(entry.asrModel, "large-v3");
    EXPECT_EQ(entry.asrProcessingTime, 1.0);
    EXPECT_EQ(entry.wasEnhanced, false);
    EXPECT_EQ(entry.totalProcessingTime, 3.0);
    const UsageStats stats = usageStats().get();
    EXPECT_EQ(stats.sessionCount, 1);
    EXPECT_EQ(stats.totalCharacterCount, 11);
    EXPECT_EQ(stats.totalDurationSeconds, 3.0);
    // The document on disk holds the entry too.
    flushSharedWrites();
    const std::string json =
        readFile(home.dataHome() / "com.dictova.macos" / "transcription_history.json");
    EXPECT_NE(json.find("Hello world"), std::string::npos) << json;
}

TEST_F(FinishDictation, TheHistoryIsTrimmedToItsLimit) {
    struct Row {
        std::optional<std::int64_t> limit;
        std::size_t kept;
        std::vector<std::string> deleted;
    };
    const Row rows[] = {
        {std::nullopt, 4, {}},
        {0, 4, {}},
        {-1, 4, {}},
        {3, 3, {"persistence.deleteAudio(old 3)"}},
        {1,
         1,
         {"persistence.deleteAudio(old 1)", "persistence.deleteAudio(old 2)",
          "persistence.deleteAudio(old 3)"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.limit ? std::to_string(*row.limit) : "absent");
        setSettings([&](DictovaSettings& s) { s.maxHistoryEntries = row.limit; });
        transcriptionHistory().set(TranscriptionHistory{{stored(1), stored(2), stored(3)}});
        makeStore(transcribingState());
        store->send(Feature::TranscriptionResult{"new", finishRecording()}, finishedWith("new"));
        clearText();
        store->finish();
        const auto history = transcriptionHistory().get().history;
        ASSERT_EQ(history.size(), row.kept);
        EXPECT_EQ(history[0].text, "new");
        ASSERT_TRUE(eventually(
            [&] { return calls.only({"persistence.deleteAudio"}).size() == row.deleted.size(); }));
        auto deleted = calls.only({"persistence.deleteAudio"});
        std::sort(deleted.begin(), deleted.end());
        EXPECT_EQ(deleted, row.deleted);
        store.reset();
        calls.clear();
    }
}

TEST_F(FinishDictation, WithHistoryOffTheRecordingIsDeletedAndTheTextStillInserted) {
    setSettings([](DictovaSettings& s) { s.saveTranscriptionHistory = false; });
    makeStore(transcribingState());
    store->send(Feature::TranscriptionResult{"private", finishRecording()},
                finishedWith("private"));
    clearText();
    store->finish();
    EXPECT_EQ(calls.all(), (std::vector<std::string>{"paste(private)", "sound.pasteTranscript"}));
    EXPECT_FALSE(std::filesystem::exists(recordingFile));
    EXPECT_TRUE(transcriptionHistory().get().history.empty());
    EXPECT_EQ(usageStats().get().sessionCount, 1);
}

// Recordings cannot take the file (a full disk, a read-only folder): the words are inserted and
// counted, the recording stays where it is, the entry names it there, and the user hears of it
// once rather than after every dictation.
TEST_F(FinishDictation, AFailedSaveKeepsTheRecordingAndTheEntryAndSaysSoOnce) {
    auto expectToldOnce = [&] {
        // The entry is saved: it is the recording that was not.
        store->receive(Feature::ShowError{"Could not save the recording"},
                       [](State& s) { s.errorMessage = "Could not save the recording"; });
    };
    saveError = "No space left on device";
    for (const char* text : {"first", "second"}) {
        SCOPED_TRACE(text);
        makeStore(transcribingState());
        const auto recording = finishRecording();
        store->send(Feature::TranscriptionResult{text, recording}, finishedWith(text));
        const bool told = std::string_view(text) == "first";
        if (told) {
            expectToldOnce();
        }
        clearText();
        if (told) {
            store->receive(Feature::ClearError{}, [](State& s) { s.errorMessage.reset(); });
        }
        store->finish();
        EXPECT_TRUE(std::filesystem::exists(recording));
        const auto history = transcriptionHistory().get().history;
        ASSERT_FALSE(history.empty());
        EXPECT_EQ(history.front().text, text);
        EXPECT_EQ(history.front().audioPath, recording);
        EXPECT_TRUE(logs.contains(
            "Could not keep the recording in Recordings: No space left on device"));
        store.reset();
    }
    EXPECT_EQ(usageStats().get().sessionCount, 2);
    EXPECT_EQ(transcriptionHistory().get().history.size(), 2u);
    // Once Recordings takes files again, the next failure is told again.
    saveError.reset();
    makeStore(transcribingState());
    store->send(Feature::TranscriptionResult{"third", finishRecording()}, finishedWith("third"));
    clearText();
    store->finish();
    store.reset();
    saveError = "Read-only file system";
    makeStore(transcribingState());
    store->send(Feature::TranscriptionResult{"fourth", finishRecording()}, finishedWith("fourth"));
    expectToldOnce();
    clearText();
    store->receive(Feature::ClearError{}, [](State& s) { s.errorMessage.reset(); });
    store->finish();
}

// Recordings that waited in the runtime folder while Recordings refused them go in after the
// next recording that is kept, without holding up its paste, and their entries follow them; one
// the session already lost is left as it is.
TEST_F(FinishDictation, RecordingsThatWaitedGoIntoRecordingsAfterTheNextKeptOne) {
    const ScopedEnvironment runtime("XDG_RUNTIME_DIR", (home.root() / "run").c_str());
    const auto waitingFolder = home.root() / "run" / "dictova";
    Transcript waited = stored(1);
    waited.audioPath = waitingFolder / "dictova-recording-1.wav";
    TestHome::write(waited.audioPath, "RIFF");
    Transcript lost = stored(2);
    lost.audioPath = waitingFolder / "dictova-recording-2.wav";
    Transcript kept = stored(3);
    kept.audioPath = home.root() / "saved-earlier.wav";
    transcriptionHistory().set(TranscriptionHistory{{waited, lost, kept}});

    makeStore(transcribingState());
    store->send(Feature::TranscriptionResult{"new", finishRecording()}, finishedWith("new"));
    clearText();
    store->finish();
    EXPECT_EQ(calls.all(), (std::vector<std::string>{"persistence.save", "paste(new)",
                                                     "sound.pasteTranscript", "persistence.save"}));
    const auto history = transcriptionHistory().get().history;
    ASSERT_EQ(history.size(), 4u);
    EXPECT_EQ(history[1].audioPath, home.root() / "saved-dictova-recording-1.wav");
    EXPECT_TRUE(std::filesystem::exists(history[1].audioPath));
    EXPECT_FALSE(std::filesystem::exists(waited.audioPath));
    EXPECT_EQ(history[2].audioPath, lost.audioPath);
    EXPECT_EQ(history[3].audioPath, kept.audioPath);
}

// Without a runtime folder recordings wait in the folder the recorder made for its run under
// TMPDIR, this run's or an earlier one's: they go into Recordings as well (as at the start, which
// runs this same step), and their entries follow. A folder other users may enter is not the
// recorder's: what it holds stays where it is.
TEST_F(FinishDictation, RecordingsWaitingInARunFolderGoIntoRecordings) {
    const ScopedEnvironment runtime("XDG_RUNTIME_DIR", nullptr);
    auto folder = [&](const std::string& name, mode_t mode) {
        const auto path = home.root() / "tmp" / name;
        std::filesystem::create_directories(path);
        ::chmod(path.c_str(), mode);
        return path;
    };
    Transcript thisRun = stored(1);
    thisRun.audioPath = folder("dictova-Ab12Cd", 0700) / "dictova-recording-1.wav";
    Transcript earlierRun = stored(2);
    earlierRun.audioPath = folder("dictova-Qw34Er", 0700) / "dictova-recording-2.wav";
    Transcript foreign = stored(3);
    foreign.audioPath = folder("dictova-Op56En", 0755) / "dictova-recording-3.wav";
    for (const Transcript& entry : {thisRun, earlierRun, foreign}) {
        TestHome::write(entry.audioPath, "RIFF");
    }
    transcriptionHistory().set(TranscriptionHistory{{thisRun, earlierRun, foreign}});
    Dependencies dependencies = Dependencies::test();
    install(dependencies);

    EXPECT_EQ(dictation::keepWaitingRecordings(dependencies.get<TranscriptPersistenceClient>(),
                                               transcriptionHistory()),
              0u);
    const auto history = transcriptionHistory().get().history;
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(history[0].audioPath, home.root() / "saved-dictova-recording-1.wav");
    EXPECT_EQ(history[1].audioPath, home.root() / "saved-dictova-recording-2.wav");
    EXPECT_EQ(history[2].audioPath, foreign.audioPath);
    for (const Transcript& entry : history) {
        EXPECT_TRUE(std::filesystem::exists(entry.audioPath)) << entry.audioPath;
    }
    EXPECT_FALSE(std::filesystem::exists(thisRun.audioPath));
    EXPECT_FALSE(std::filesystem::exists(earlierRun.audioPath));
}

// The words a tail pass adds go in behind the text at once: they never wait for the recordings
// that waited, which the finish moves into Recordings after its paste.
TEST_F(FinishDictation, ATailAdditionNeverWaitsForTheWaitingRecordingsToMove) {
    const ScopedEnvironment runtime("XDG_RUNTIME_DIR", (home.root() / "run").c_str());
    Transcript waited = stored(1);
    waited.audioPath = home.root() / "run" / "dictova" / "dictova-recording-1.wav";
    TestHome::write(waited.audioPath, "RIFF");
    transcriptionHistory().set(TranscriptionHistory{{waited}});
    Gate moving;
    struct OpenAtEnd {
        Gate& gate;
        ~OpenAtEnd() { gate.open(); }
    } openAtEnd{moving};
    makeStore(transcribingState(), [&](Dependencies& d) {
        TranscriptPersistenceClient persistence = d.get<TranscriptPersistenceClient>();
        const auto save = persistence.save;
        persistence.save = [save, &moving](const Transcript& entry,
                                           const std::filesystem::path& audio) {
            if (AppFiles::isWaitingRecording(audio)) {
                moving.wait();
            }
            return save(entry, audio);
        };
        d.set(persistence);
    });
    store->send(Feature::TranscriptionResult{"new", finishRecording()}, finishedWith("new"));
    store->send(Feature::LocalStreamingTailCompleted{"more", recordingFile},
                [](State& s) { s.lastTranscriptionText = "new more"; });
    EXPECT_TRUE(eventually([&] { return pasted().size() == 2; }))
        << "the addition waited for the waiting recordings";
    moving.open();
    clearText();
    store->finish();
    EXPECT_EQ(pasted(), (std::vector<std::string>{"new", " more"}));
    EXPECT_EQ(transcriptionHistory().get().history.front().text, "new more");
}

// Quitting gives the waiting recordings and the documents a last try, and logs what still
// could not be written: the history entries its file lacks and the recordings left waiting.
TEST_F(FinishDictation, AtQuitWhatCouldStillNotBeWrittenIsCounted) {
    const ScopedEnvironment runtime("XDG_RUNTIME_DIR", (home.root() / "run").c_str());
    transcriptionHistory().set(TranscriptionHistory{{stored(1), stored(2)}});
    flushSharedWrites();
    // The history's next write finds a folder where its temporary file goes.
    std::filesystem::create_directories(
        home.appFolder() / (".transcription_history.json.tmp-" + std::to_string(::getpid())));
    Transcript waited = stored(3);
    waited.audioPath = home.root() / "run" / "dictova" / "dictova-recording-3.wav";
    TestHome::write(waited.audioPath, "RIFF");
    transcriptionHistory().withLock([&](TranscriptionHistory& value) {
        value.addNewest(waited);
        value.addNewest(stored(4));
    });
    saveError = "No space left on device";
    Dependencies dependencies = Dependencies::test();
    install(dependencies);
    logs.clear();

    dictation::saveBeforeQuit(dependencies.get<TranscriptPersistenceClient>(),
                              transcriptionHistory());
    EXPECT_EQ(calls.all(), std::vector<std::string>{"persistence.save"});
    EXPECT_TRUE(logs.contains(
        "Quitting with 2 history entries that could not be written to transcription_history.json"))
        << ::testing::PrintToString(logs.lines());
    EXPECT_TRUE(
        logs.contains("Quitting with 1 recording(s) that could not be moved into "
                      "Recordings; they wait for the next start (in the session's runtime "
                      "folder, until logout)"))
        << ::testing::PrintToString(logs.lines());
    EXPECT_EQ(transcriptionHistory().get().history.size(), 4u);
}

TEST_F(FinishDictation, TheTextClearsAfterADelayThatGrowsWithItsLength) {
    makeStore(transcribingState());
    store->send(Feature::TranscriptionResult{"héllo", finishRecording()}, finishedWith("héllo"));
    store->advance(1640ms);
    store->advance(10ms);
    store->receive(Feature::ClearTranscriptionText{},
                   [](State& s) { s.lastTranscriptionText.reset(); });
}

}  // namespace
}  // namespace dictova::testing
