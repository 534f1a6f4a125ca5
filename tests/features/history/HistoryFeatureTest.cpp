// The history feature against a fake player and pasteboard, in a private home whose
// Recordings folder holds one small file per transcript.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "arch/TestStore.h"
#include "clients/pasteboard/PasteboardClient.h"
#include "core/files/AppFiles.h"
#include "core/log/LogCapture.h"
#include "features/history/HistoryFeature.h"
#include "support/Expectations.h"
#include "support/TestHome.h"

namespace dictova::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Feature = HistoryFeature;
using State = Feature::State;

// A player that only notes what it was told; finish() plays it "to its end" from another
// thread, as a real output would.
class FakePlayer final : public AudioPlayer {
  public:
    void setDelegate(std::function<void()> didFinishPlaying) override {
        std::lock_guard lock(mutex_);
        delegate_ = std::move(didFinishPlaying);
    }
    void play() override { ++plays; }
    void stop() override { ++stops; }

    // Returns only after the delegate has run, because the thread is joined. A delegate must have
    // been set: calling an empty std::function throws, and an exception that leaves a thread ends
    // the process.
    void finish() {
        std::function<void()> delegate;
        {
            std::lock_guard lock(mutex_);
            // Copied so that the call happens without the lock; a delegate that sets or clears the
            // delegate of this player would otherwise block on the mutex.
            delegate = delegate_;
        }
        std::thread([delegate] { delegate(); }).join();
    }

    std::atomic<int> plays = 0;
    std::atomic<int> stops = 0;

  private:
    std::mutex mutex_;
    std::function<void()> delegate_;
};

// What every end of a playback leaves.
void idle(State& state) {
    state.playingTranscriptID.reset();
    state.audioPlayer.reset();
    state.audioPlayerController.reset();
}

class HistoryFeatureTest : public ::testing::Test {
  protected:
    HistoryFeatureTest() {
        // The members are built before this body runs, so the private home is already in place
        // when the folder is looked up.
        recordings = AppFiles::applicationSupportDirectory() / "Recordings";
        fs::create_directories(recordings);
        TranscriptionHistory history;
        for (const char* name : {"a", "b", "c"}) {
            Transcript entry;
            entry.id = Uuid::random();
            entry.text = std::string("text ") + name;
            entry.audioPath = recordings / (std::string(name) + ".wav");
            // Four bytes are enough, because the fake client checks only that the file exists.
            TestHome::write(entry.audioPath, "RIFF");
            history.history.push_back(entry);
        }
        transcriptionHistory().set(history);
        // Copies, not references: they keep the identifier and path of an entry after the test has
        // deleted it from the history.
        a = history.history[0];
        b = history.history[1];
        c = history.history[2];
    }
    ~HistoryFeatureTest() override {
        // The store is destroyed first, while the shared values it works on are still in place.
        store.reset();
        resetSharedValuesForTesting();
    }

    void makeStore(State initial = {}) {
        store = std::make_unique<TestStore<Feature>>(std::move(initial), [this](Dependencies& d) {
            AudioPlayerClient audio;
            audio.makePlayer = [this](const fs::path& file) -> std::shared_ptr<AudioPlayer> {
                // Stands for a recording that cannot be opened. The text of this exception is what
                // the log test looks for.
                if (!fs::exists(file)) {
                    throw AudioPlayerError("The file " + file.filename().string() +
                                           " does not exist or is not a file.");
                }
                auto player = std::make_shared<FakePlayer>();
                std::lock_guard lock(mutex);
                // Keeps the latest player per path. Playing the same file again replaces the
                // entry, so a test that needs the earlier player holds its own pointer.
                players[file] = player;
                return player;
            };
            d.set(audio);
            PasteboardClient pasteboard;
            pasteboard.copy = [this](std::string text) {
                std::lock_guard lock(mutex);
                copied.push_back(std::move(text));
            };
            d.set(pasteboard);
        });
    }

    std::shared_ptr<FakePlayer> playerOf(const Transcript& entry) {
        std::lock_guard lock(mutex);
        // Gives null for an entry that was never played, so call it only after a player has been
        // made for that path.
        return players[entry.audioPath];
    }

    // Starts playing `entry` and checks the state names its player and controller.
    void play(const Transcript& entry) {
        store->send(Feature::PlayTranscript{entry.id}, [&](State& s) {
            s.playingTranscriptID = entry.id;
            s.audioPlayer = playerOf(entry);
            // The feature makes the controller itself, so the expected value can only be copied
            // from the store. This line therefore proves nothing about it, and the null check
            // below does that work.
            s.audioPlayerController = store->state().audioPlayerController;
        });
        ASSERT_NE(store->state().audioPlayerController, nullptr);
        EXPECT_EQ(playerOf(entry)->plays, 1);
    }

    std::vector<Uuid> ids() const {
        std::vector<Uuid> result;
        for (const auto& entry : transcriptionHistory().get().history) {
            result.push_back(entry.id);
        }
        return result;
    }

    // Whether the history file on disk comes to hold `count` entries.
    static bool historyFileHolds(std::size_t count) {
        // Polls, because the file is written some time after the shared value changes. A file that
        // is missing or not yet readable as JSON counts as "not yet" instead of failing the test.
        return eventually([count] {
            try {
                return TranscriptionHistory::fromJsonText(
                           TestHome::read(AppFiles::historyFileURL()))
                           .history.size() == count;
            } catch (const std::exception&) {
                return false;
            }
        });
    }

    // Declared first, so it is made before the other members and destroyed after them. Everything
    // that touches files does so while the private home exists.
    TestHome home;
    fs::path recordings;
    Transcript a, b, c;
    std::mutex mutex;
    std::map<fs::path, std::shared_ptr<FakePlayer>> players;
    std::vector<std::string> copied;
    std::unique_ptr<TestStore<Feature>> store;
};

TEST_F(HistoryFeatureTest, PlayingTheSameRowAgainStopsItAndAnotherRowTakesOver) {
    makeStore();
    play(a);
    const auto first = playerOf(a);

    // Another row: the first playback stops before the second starts.
    play(b);
    EXPECT_EQ(first->stops, 1);

    // The playing row again: a toggle back to idle, and the stopped playbacks never report.
    store->send(Feature::PlayTranscript{b.id}, idle);
    EXPECT_EQ(playerOf(b)->stops, 1);
    // Both players report an end after they were stopped. No PlaybackFinished is received for
    // them, since it could otherwise end a playback started in the meantime.
    first->finish();
    playerOf(b)->finish();
}

TEST_F(HistoryFeatureTest, PlayingToTheEndReturnsToIdle) {
    makeStore();
    play(a);
    playerOf(a)->finish();
    store->receive(Feature::PlaybackFinished{}, idle);
    // A player that reached its end by itself is only let go, not stopped as well.
    EXPECT_EQ(playerOf(a)->stops, 0);
}

TEST_F(HistoryFeatureTest, StopPlaybackEndsThePlayingRow) {
    makeStore();
    play(a);
    store->send(Feature::StopPlayback{}, idle);
    EXPECT_EQ(playerOf(a)->stops, 1);
}

TEST_F(HistoryFeatureTest, ARecordingThatCannotBeOpenedIsLoggedAndNothingPlays) {
    makeStore();
    play(a);
    // Removed after the history was set up, so the entry for b is still listed and only opening
    // its file fails.
    fs::remove(b.audioPath);
    LogCapture log(LogCapture::Output::silenced);
    // The expected log line contains the file name, which needs private values to be shown in the
    // log.
    ScopedPrivateLogging reveal(true);
    // The playback of a stops first, whatever happens to b.
    store->send(Feature::PlayTranscript{b.id}, idle);
    EXPECT_EQ(playerOf(a)->stops, 1);
    EXPECT_TRUE(log.contains(LogLevel::error, "History", "Failed to play audio: The file b.wav"))
        << ::testing::PrintToString(log.lines());

    // An identifier no transcript has: nothing to play, nothing logged.
    log.clear();
    store->send(Feature::PlayTranscript{Uuid::random()});
    EXPECT_TRUE(log.lines("History").empty());
}

TEST_F(HistoryFeatureTest, DeletingThePlayingExpandedRowStopsItAndRemovesItsRecording) {
    makeStore();
    store->send(Feature::ToggleTranscriptExpansion{b.id},
                [&](State& s) { s.expandedTranscriptIDs = {b.id}; });
    play(b);
    store->send(Feature::DeleteTranscript{b.id}, [](State& s) {
        idle(s);
        s.expandedTranscriptIDs.clear();
    });
    EXPECT_EQ(playerOf(b)->stops, 1);
    EXPECT_EQ(ids(), (std::vector<Uuid>{a.id, c.id}));
    // The recording is removed by an effect, so the files may be checked only after the effects
    // have finished.
    store->finish();
    EXPECT_FALSE(fs::exists(b.audioPath));
    EXPECT_TRUE(fs::exists(a.audioPath));
    // The history file follows the shared value.
    EXPECT_TRUE(historyFileHolds(2));
}

TEST_F(HistoryFeatureTest, DeletingARowWhoseRecordingIsGoneOrAnUnknownRowIsQuiet) {
    makeStore();
    // The file is gone before its entry is deleted. The entry must still leave the history, and
    // the missing file must not be logged as a failure.
    fs::remove(a.audioPath);
    LogCapture log(LogCapture::Output::silenced);
    store->send(Feature::DeleteTranscript{a.id});
    store->send(Feature::DeleteTranscript{Uuid::random()});
    EXPECT_EQ(ids(), (std::vector<Uuid>{b.id, c.id}));
    store->finish();
    EXPECT_TRUE(log.lines().empty()) << ::testing::PrintToString(log.lines());
}

TEST_F(HistoryFeatureTest, DeleteAllAsksForConfirmationThenEmptiesEverything) {
    makeStore();
    store->send(Feature::ToggleTranscriptExpansion{a.id},
                [&](State& s) { s.expandedTranscriptIDs = {a.id}; });
    play(c);

    // The request alone changes nothing; the confirmation it sends does the work.
    store->send(Feature::DeleteAllTranscripts{});
    store->receive(Feature::ConfirmDeleteAll{}, [](State& s) {
        idle(s);
        s.expandedTranscriptIDs.clear();
    });
    EXPECT_EQ(playerOf(c)->stops, 1);
    EXPECT_TRUE(ids().empty());
    store->finish();
    for (const auto& entry : {a, b, c}) {
        EXPECT_FALSE(fs::exists(entry.audioPath)) << entry.audioPath;
    }
}

TEST_F(HistoryFeatureTest, DeleteAllOnAnEmptyHistoryRemovesNoFile) {
    // The history is empty while the three recordings still lie in the folder. Deleting everything
    // goes by the entries, not by the contents of the folder, so a.wav stays.
    transcriptionHistory().set({});
    makeStore();
    store->send(Feature::ConfirmDeleteAll{});
    store->finish();
    EXPECT_TRUE(ids().empty());
    EXPECT_TRUE(fs::exists(a.audioPath));
}

TEST_F(HistoryFeatureTest, TogglingDetailsTwiceLeavesTheSetAsItWas) {
    makeStore();
    store->send(Feature::ToggleTranscriptExpansion{a.id},
                [&](State& s) { s.expandedTranscriptIDs = {a.id}; });
    store->send(Feature::ToggleTranscriptExpansion{c.id}, [&](State& s) {
        s.expandedTranscriptIDs = {a.id, c.id};
    });
    // Only the toggled row leaves the set: from {a, c} it goes to {c}.
    store->send(Feature::ToggleTranscriptExpansion{a.id},
                [&](State& s) { s.expandedTranscriptIDs = {c.id}; });
}

TEST_F(HistoryFeatureTest, CopyingPutsTheTextOnTheClipboardAndNavigationIsLeftToTheRoot) {
    makeStore();
    store->send(Feature::CopyToClipboard{"text b"});
    store->send(Feature::NavigateToSettings{});
    store->finish();
    EXPECT_EQ(copied, std::vector<std::string>{"text b"});
}

// History entries come from a file anyone can edit: deleting them removes recordings directly
// inside the Recordings folder and nothing else, never a folder and never what a link points to.
TEST_F(HistoryFeatureTest, DeletionNeverReachesOutsideTheRecordingsFolder) {
    const fs::path outside = home.home() / "notes.txt";
    TestHome::write(outside, "keep");
    const fs::path settings = AppFiles::applicationSupportDirectory() / "dictova_settings.json";
    TestHome::write(settings, "{}");
    TestHome::write(recordings / "folder" / "inner.wav", "RIFF");
    TestHome::write(recordings / "nested" / "old.wav", "RIFF");
    fs::create_symlink(outside, recordings / "link.wav");
    TestHome::write(recordings / "relative.wav", "RIFF");

    struct Case {
        const char* name;
        fs::path audioPath;
        fs::path checked;  // the file that must stay or go
        bool removed;
    };
    // The path is judged by where it leads, not by how it begins:
    // Recordings/../dictova_settings.json starts with the right folder but ends outside it. The
    // relative and empty paths must not be completed with the Recordings folder either.
    const std::vector<Case> cases{
        {"a file elsewhere in the home", outside, outside, false},
        {"a way out of Recordings", recordings / ".." / "dictova_settings.json", settings, false},
        {"a folder inside Recordings", recordings / "folder", recordings / "folder" / "inner.wav",
         false},
        {"the Recordings folder itself", recordings, recordings / "a.wav", false},
        {"a relative path", "relative.wav", recordings / "relative.wav", false},
        {"an empty path", "", recordings / "b.wav", false},
        {"a link to a file outside: the target stays", recordings / "link.wav", outside, false},
        {"a link to a file outside: the link goes", recordings / "link.wav",
         recordings / "link.wav", true},
        {"a file in a subfolder of Recordings", recordings / "nested" / "old.wav",
         recordings / "nested" / "old.wav", false},
    };
    TranscriptionHistory edited;
    for (const auto& row : cases) {
        Transcript entry;
        entry.id = Uuid::random();
        entry.audioPath = row.audioPath;
        edited.history.push_back(entry);
    }
    transcriptionHistory().set(edited);
    makeStore();
    // One row alone, then all the others.
    store->send(Feature::DeleteTranscript{edited.history.front().id});
    store->send(Feature::ConfirmDeleteAll{});
    store->finish();
    for (const auto& row : cases) {
        // symlink_status looks at the link itself and does not follow it. For link.wav the check
        // is thus whether the link is gone, while the row before it checks that its target,
        // notes.txt, is still there.
        EXPECT_EQ(!fs::exists(fs::symlink_status(row.checked)), row.removed) << row.name;
    }
    EXPECT_TRUE(fs::is_directory(recordings));
    EXPECT_EQ(TestHome::read(outside), "keep");
}

}  // namespace
}  // namespace dictova::testing
