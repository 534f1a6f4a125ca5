// What the real program keeps of a person's dictations, and from whom: hand-edited history
// entries, a disk that will not take the history, a keyring that does not answer, other local
// users and the temporary folder. Each run dictates through the system recogniser into the
// probe window with every outside part private to it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <set>
#include <thread>

#include "e2e/DictationRun.h"
#include "features/shared/SharedKeys.h"
#include "support/LoopbackHttpServer.h"
#include "support/Polling.h"
#include "support/TemporaryFolder.h"

// Last: Xlib's macros clash with other headers.
#include <X11/keysym.h>

namespace dictova::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto textTimeout = 60s;

mode_t modeOf(const fs::path& path) {
    struct stat facts {};
    return ::lstat(path.c_str(), &facts) == 0 ? facts.st_mode & 07777 : 0;
}

Transcript storedEntry(const std::string& text, const fs::path& audioPath) {
    Transcript entry;
    entry.id = Uuid::random();
    entry.timestamp = Date{700000000};
    entry.text = text;
    entry.audioPath = audioPath;
    entry.duration = 2;
    return entry;
}

class StoredDataTest : public ::testing::Test {
  protected:
    ~StoredDataTest() override {
        if (HasFailure()) {
            std::cerr << "--- program log ---\n" << run.session().log() << "\n";
        }
    }

    const fs::path& data() { return run.session().dataFolder(); }

    void useSystemRecogniser(const std::function<void(DictovaSettings&)>& more = {}) {
        run.writeSettings([&](DictovaSettings& s) {
            s.transcriptionMode = "system";
            s.systemTranscriptionLocale = "en-US";
            if (more) {
                more(s);
            }
        });
    }

    void writeHistory(const TranscriptionHistory& history) {
        writeFile(data() / "transcription_history.json", historyFileCodec().encode(history));
    }

    void start(const std::map<std::string, std::optional<std::string>>& environment = {}) {
        ASSERT_EQ(run.start(environment), "");
    }

    // Dictates phrase 1 with Alt and waits until the probe holds it.
    void dictatePhrase() {
        run.dictate({XK_Alt_L}, DictationRun::phraseSpeech(1));
        ASSERT_TRUE(run.probe().waitForText(DictationRun::phraseText(1), textTimeout))
            << "the probe holds: " << run.probe().text();
    }

    // A long history (`earlier`) is on disk and the program runs under a file size cap that
    // fails its writes as a full disk does; one dictation, whose history write then failed.
    void dictateIntoAHistoryTheDiskWillNotTake(TranscriptionHistory& earlier) {
        for (int i = 0; i < 9000; ++i) {
            earlier.history.push_back(storedEntry(
                "an earlier dictation of a busy person, number " + std::to_string(i),
                data() / "Recordings" / "gone.wav"));
        }
        writeHistory(earlier);
        const auto historyBytes = fs::file_size(data() / "transcription_history.json");
        ASSERT_GT(historyBytes, 1'500'000u);
        useSystemRecogniser();
        run.session().ignoreFileSizeSignal();
        start();
        // Below the history, above the log and a recording.
        ASSERT_TRUE(run.session().limitFileSize(1'000'000));
        dictatePhrase();
        ASSERT_TRUE(run.session().waitForLog("Could not save ", 20s, run.logMark()));
    }

    // Dictates phrase `phrase` with Alt; true once the history file's newest entry holds it.
    bool dictateUntilStored(int phrase) {
        run.dictate({XK_Alt_L}, DictationRun::phraseSpeech(phrase));
        return pollUntil(
            [&] {
                try {
                    const auto history = run.history().history;
                    return !history.empty() &&
                           history.front().text == DictationRun::phraseText(phrase);
                } catch (const std::exception&) {
                    return false;
                }
            },
            textTimeout, 50ms);
    }

    // The program started as from a terminal in `launchFolder` with TMPDIR=tmp and no runtime
    // folder: the recorder makes a folder for its run under launchFolder/tmp.
    void startWithoutRuntimeFolder() {
        fs::create_directories(launchFolder / "tmp");
        run.session().startIn(launchFolder);
        start({{"XDG_RUNTIME_DIR", std::nullopt}, {"TMPDIR", "tmp"}});
    }

    // Every entry of the history file names a recording in Recordings that is there, and no
    // other entry names the same one.
    ::testing::AssertionResult everyEntryNamesItsRecordingInRecordings() {
        const fs::path recordings = data() / "Recordings";
        std::set<fs::path> named;
        for (const Transcript& entry : run.history().history) {
            if (entry.audioPath.parent_path() != recordings ||
                !fs::is_regular_file(entry.audioPath) || !named.insert(entry.audioPath).second) {
                return ::testing::AssertionFailure()
                       << "\"" << entry.text << "\" names " << entry.audioPath;
            }
        }
        return ::testing::AssertionSuccess();
    }

    // The recordings left under the launch folder's temporary folder.
    std::vector<fs::path> recordingsUnderTmp() {
        std::vector<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator(launchFolder / "tmp")) {
            if (entry.path().extension() == ".wav") {
                found.push_back(entry.path());
            }
        }
        return found;
    }

    DictationRun run;
    const fs::path launchFolder = run.session().home() / "work";
};

// Entries of a hand-edited history name the settings and a downloaded model; the history limit
// drops them after one dictation, and only recordings may go with them.
TEST_F(StoredDataTest, TrimmingTheHistoryRemovesNothingButRecordings) {
    const fs::path model = data() / "models" / "ggerganov" / "whisper.cpp" / "small" / "model.bin";
    fs::create_directories(model.parent_path());
    writeFile(model, "weights");
    const fs::path oldRecording = data() / "Recordings" / "1700000000.5.wav";
    fs::create_directories(oldRecording.parent_path());
    writeFile(oldRecording, "RIFF");
    useSystemRecogniser([](DictovaSettings& s) { s.maxHistoryEntries = 1; });
    writeHistory(TranscriptionHistory{{storedEntry("old", oldRecording),
                                       storedEntry("edited", data() / "dictova_settings.json"),
                                       storedEntry("edited too", model)}});
    start();
    dictatePhrase();
    ASSERT_TRUE(pollUntil(
        [&] {
            try {
                return run.history().history.size() == 1 && !fs::exists(oldRecording);
            } catch (const std::exception&) {
                return false;
            }
        },
        10s, 50ms))
        << "the history was not trimmed to one entry";
    EXPECT_EQ(run.history().history.front().text, DictationRun::phraseText(1));
    // The trim's removals run beside the dictation: given time to do wrong.
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(readFile(model), "weights");
    ASSERT_TRUE(fs::exists(data() / "dictova_settings.json"));
    EXPECT_EQ(settingsFileCodec().decode(readFile(data() / "dictova_settings.json"))
                  .maxHistoryEntries,
              1);
}

// The disk stops taking the history (a file size cap fails the writes as a full disk does):
// the words are typed, the recording and the entry are kept, the user is told, and the entry
// reaches the file by itself once the disk takes it again.
TEST_F(StoredDataTest, AHistoryTheDiskWillNotTakeIsKeptAndWrittenLater) {
    TranscriptionHistory earlier;
    ASSERT_NO_FATAL_FAILURE(dictateIntoAHistoryTheDiskWillNotTake(earlier));
    EXPECT_TRUE(run.session().waitForLog("File too large", 5s, run.logMark()));
    EXPECT_EQ(run.history().history.size(), earlier.history.size());
    ASSERT_EQ(run.recordings().size(), 1u) << "the new recording was not kept";
    const fs::path recording = run.recordings().front();

    ASSERT_TRUE(run.session().limitFileSize(std::nullopt));
    ASSERT_TRUE(run.waitForHistoryEntries(earlier.history.size() + 1, 30s))
        << "the kept entry never reached the file";
    const Transcript added = run.history().history.front();
    EXPECT_EQ(added.text, DictationRun::phraseText(1));
    EXPECT_EQ(added.audioPath, recording);
    EXPECT_TRUE(fs::exists(recording));
}

// With the history still refused at quit, the program makes a last attempt and says how many
// entries it could not write.
TEST_F(StoredDataTest, QuittingWithAHistoryTheDiskWillNotTakeSaysHowManyEntriesAreLost) {
    TranscriptionHistory earlier;
    ASSERT_NO_FATAL_FAILURE(dictateIntoAHistoryTheDiskWillNotTake(earlier));
    const std::size_t quitMark = run.session().log().size();
    run.session().stop();
    EXPECT_TRUE(run.session().waitForLog(
        "Quitting with 1 history entries that could not be written to transcription_history.json",
        5s, quitMark));
    EXPECT_EQ(run.history().history.size(), earlier.history.size());
}

// Recordings is a file, not a folder: the dictations' recordings wait in the runtime folder
// (emptied at logout) and their entries name them there. The history limit drops the oldest
// with its waiting recording; once Recordings can be made, the next kept recording takes the
// one still waiting along, and its entry follows it.
TEST_F(StoredDataTest, RecordingsThatCouldNotBeKeptWaitAndGoInWhenTheyCan) {
    writeFile(data() / "Recordings", "in the way");
    useSystemRecogniser([](DictovaSettings& s) { s.maxHistoryEntries = 2; });
    start();
    const fs::path waitingFolder = run.session().runtimeFolder() / "dictova";
    std::vector<fs::path> waited;
    for (int phrase : {1, 2}) {
        ASSERT_TRUE(dictateUntilStored(phrase)) << "no entry for phrase " << phrase;
        const fs::path audio = run.history().history.front().audioPath;
        EXPECT_EQ(audio.parent_path(), waitingFolder);
        EXPECT_TRUE(fs::exists(audio)) << audio;
        waited.push_back(audio);
    }
    EXPECT_TRUE(run.session().waitForLog("Could not keep the recording in Recordings", 5s));

    fs::remove(data() / "Recordings");
    ASSERT_TRUE(dictateUntilStored(3)) << "no entry for phrase 3";
    const fs::path recordings = data() / "Recordings";
    const bool allKept = pollUntil(
        [&] {
            const auto history = run.history().history;
            return history.size() == 2 &&
                   std::all_of(history.begin(), history.end(), [&](const Transcript& entry) {
                       return entry.audioPath.parent_path() == recordings &&
                              fs::exists(entry.audioPath);
                   });
        },
        10s, 50ms);
    EXPECT_TRUE(allKept) << "the entries name " << run.history().history.front().audioPath
                         << " and " << run.history().history.back().audioPath;
    EXPECT_EQ(run.history().history.back().text, DictationRun::phraseText(2));
    EXPECT_FALSE(fs::exists(waited[0])) << "the trimmed entry's recording stayed";
    EXPECT_FALSE(fs::exists(waited[1])) << "the moved recording stayed";
    EXPECT_EQ(run.recordings().size(), 2u);
}

// Started from a folder with TMPDIR=tmp and no runtime folder, Recordings a file: the refused
// recordings wait in the folder the recorder made under launchFolder/tmp, and their entries name
// them there by absolute paths, so each entry is written. Once Recordings can be made, the next
// kept recording takes those that waited along, and every entry names its own in Recordings.
TEST_F(StoredDataTest, WithoutARuntimeFolderRefusedRecordingsAreWrittenDownAndGoInLater) {
    writeFile(data() / "Recordings", "in the way");
    useSystemRecogniser();
    ASSERT_NO_FATAL_FAILURE(startWithoutRuntimeFolder());
    for (int phrase : {1, 2}) {
        ASSERT_TRUE(dictateUntilStored(phrase)) << "no entry for phrase " << phrase;
        const fs::path audio = run.history().history.front().audioPath;
        EXPECT_TRUE(audio.is_absolute()) << audio;
        EXPECT_TRUE(fs::equivalent(audio.parent_path().parent_path(), launchFolder / "tmp"))
            << audio;
        EXPECT_TRUE(fs::is_regular_file(audio)) << audio;
    }
    EXPECT_TRUE(run.session().waitForLog("Could not keep the recording in Recordings", 5s));

    fs::remove(data() / "Recordings");
    ASSERT_TRUE(dictateUntilStored(3)) << "no entry for phrase 3";
    EXPECT_TRUE(
        pollUntil([&] { return bool(everyEntryNamesItsRecordingInRecordings()); }, 10s, 50ms));
    EXPECT_TRUE(everyEntryNamesItsRecordingInRecordings());
    EXPECT_EQ(run.history().history.size(), 3u);
    EXPECT_EQ(run.recordings().size(), 3u);
    EXPECT_THAT(recordingsUnderTmp(), ::testing::IsEmpty());
    EXPECT_EQ(run.session().log().find("Could not encode"), std::string::npos);
}

// The same refused recordings still wait when the program quits: the next start moves them into
// Recordings by itself, before anyone dictates.
TEST_F(StoredDataTest, RecordingsAnEarlierRunLeftWaitingGoInAtTheNextStart) {
    writeFile(data() / "Recordings", "in the way");
    useSystemRecogniser();
    ASSERT_NO_FATAL_FAILURE(startWithoutRuntimeFolder());
    for (int phrase : {1, 2}) {
        ASSERT_TRUE(dictateUntilStored(phrase)) << "no entry for phrase " << phrase;
    }
    const std::size_t quitMark = run.session().log().size();
    run.session().stop();
    EXPECT_TRUE(run.session().waitForLog(
        "Quitting with 2 recording(s) that could not be moved into Recordings", 5s, quitMark));
    EXPECT_EQ(recordingsUnderTmp().size(), 2u);

    fs::remove(data() / "Recordings");
    ASSERT_NO_FATAL_FAILURE(startWithoutRuntimeFolder());
    EXPECT_TRUE(
        pollUntil([&] { return bool(everyEntryNamesItsRecordingInRecordings()); }, 10s, 50ms));
    EXPECT_TRUE(everyEntryNamesItsRecordingInRecordings());
    EXPECT_EQ(run.history().history.size(), 2u);
    EXPECT_EQ(run.recordings().size(), 2u);
    EXPECT_THAT(recordingsUnderTmp(), ::testing::IsEmpty());
}

// The key is in the keyring, but the keyring daemon does not answer: the dictation says so
// instead of calling the key missing, and nothing goes to the vendor.
TEST_F(StoredDataTest, AKeyringThatDoesNotAnswerIsNotAMissingKey) {
    LoopbackHttpServer vendor;
    ASSERT_TRUE(run.storeApiKey("dictova_openai_key", "sk-e2e-secret"));
    run.writeOpenAICloudSettings();
    ASSERT_TRUE(run.session().keyring().freeze(true));
    start({{"DICTOVA_OPENAI_BASE_URL", vendor.baseURL()}});
    // The start-up's look-up of the key gives up within seconds, not D-Bus's 25.
    ASSERT_TRUE(run.session().waitForLog("Could not learn whether the cloud API key is stored",
                                         15s));
    run.dictate({XK_Alt_L}, DictationRun::phraseSpeech(1));
    const bool told = run.session().waitForLog("The keyring could not be reached", textTimeout,
                                               run.logMark());
    EXPECT_TRUE(run.session().keyring().freeze(false));
    EXPECT_TRUE(told);
    EXPECT_EQ(run.session().log().find("Cloud API key missing"), std::string::npos);
    EXPECT_TRUE(vendor.requests().empty());
}

// An older version left the data folder 0755 and the documents 0644: the start closes them to
// other users, and what the program writes afterwards is the owner's alone.
TEST_F(StoredDataTest, WhatTheUserDictatedIsReadableByThemAlone) {
    useSystemRecogniser();
    writeHistory(TranscriptionHistory{{storedEntry("private words", data() / "Recordings" /
                                                                        "1700000000.5.wav")}});
    fs::create_directories(data() / "Recordings");
    writeFile(data() / "Recordings" / "1700000000.5.wav", "RIFF");
    for (const auto& [path, mode] : std::vector<std::pair<fs::path, mode_t>>{
             {data(), 0755},
             {data() / "Recordings", 0755},
             {data() / "Recordings" / "1700000000.5.wav", 0644},
             {data() / "transcription_history.json", 0644},
             {data() / "dictova_settings.json", 0644}}) {
        ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
    }
    start();
    EXPECT_TRUE(run.session().waitForLog("readable by their owner only", 5s));
    dictatePhrase();
    ASSERT_TRUE(run.waitForHistoryEntries(2));
    pollUntil([&] { return fs::exists(data() / "usage_stats.json"); }, 10s, 50ms);
    run.session().stop();

    EXPECT_EQ(modeOf(data()), 0700u);
    EXPECT_EQ(modeOf(data() / "Recordings"), 0700u);
    std::size_t files = 0;
    for (const fs::path& folder : {data(), data() / "Recordings"}) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.is_regular_file()) {
                ++files;
                EXPECT_EQ(modeOf(entry.path()), 0600u) << entry.path();
            }
        }
    }
    EXPECT_GE(files, 5u) << "history, settings, statistics and two recordings";
}

// Without history and without a runtime folder, a dictation leaves no audio behind, and the
// temporary folder the program made for itself goes when it quits.
TEST_F(StoredDataTest, WithHistoryOffNoAudioIsLeftAndTheTemporaryFolderGoesAtQuit) {
    TemporaryFolder temporary;
    useSystemRecogniser([](DictovaSettings& s) { s.saveTranscriptionHistory = false; });
    start({{"XDG_RUNTIME_DIR", std::nullopt}, {"TMPDIR", temporary.path().string()}});
    // What the recorder leaves: its folders and any audio. The single-instance folder
    // ("dictova-<uid>", one per user, not per launch) is not the recorder's.
    const std::string instanceFolder = "dictova-" + std::to_string(::getuid());
    auto ours = [&] {
        std::vector<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator(temporary.path())) {
            const std::string name = entry.path().filename().string();
            const bool recorderFolder = entry.path().parent_path() == temporary.path() &&
                                        name.starts_with("dictova-") && name != instanceFolder;
            if (recorderFolder || entry.path().extension() == ".wav") {
                found.push_back(entry.path());
            }
        }
        return found;
    };
    dictatePhrase();
    const bool noAudio = pollUntil(
        [&] {
            for (const auto& path : ours()) {
                if (path.extension() == ".wav") {
                    return false;
                }
            }
            return true;
        },
        5s, 50ms);
    EXPECT_TRUE(noAudio) << "audio left in " << temporary.path();
    EXPECT_TRUE(run.recordings().empty());
    EXPECT_EQ(ours().size(), 1u) << "one working folder while the program runs";
    run.session().stop();
    for (const auto& path : ours()) {
        ADD_FAILURE() << "left behind at quit: " << path;
    }
}

}  // namespace
}  // namespace dictova::testing
