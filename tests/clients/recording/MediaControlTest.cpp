/*
 * Checks what a recording does to other sounds. Depending on recordingAudioBehavior, a start
 * pauses the playing MPRIS players or sets the default output's volume to zero, and the stop
 * undoes it. These steps can still be running when startRecording() or stopRecording() returns, so
 * tests call waitForMediaTasks() before they look at players or volumes. After cleanup() they look
 * at once, because by then everything must be undone. Results are read from the players' status,
 * pactl and the log.
 */
#include <gtest/gtest.h>

#include "clients/recording/RecordingTestSupport.h"
#include "core/log/LogCapture.h"
#include "support/FakeMprisPlayer.h"
#include "support/ScopedEnvironment.h"
#include "support/SessionBus.h"

namespace dictova {
namespace {

using namespace std::chrono_literals;
using testing::FakeMprisPlayer;
using testing::PulseAudioServer;
using testing::RecorderFixture;
using testing::SessionBus;

// Per-channel volumes of a sink in percent, as pactl reports them ("30%", "40%").
std::vector<int> sinkVolumes(const PulseAudioServer& server, std::string_view sink) {
    // The answer's second line holds the balance, so only the first is searched. Without a newline
    // find() gives npos and substr() takes the whole text; an empty answer gives an empty vector,
    // which fails the comparisons.
    const auto output = server.pactl({"get-sink-volume", std::string(sink)}).output;
    std::vector<int> volumes;
    const auto firstLine = output.substr(0, output.find('\n'));
    for (std::size_t at = firstLine.find('%'); at != std::string::npos;
         at = firstLine.find('%', at + 1)) {
        std::size_t start = at;
        // Walks back from the '%' over the digits: for "/ 30% /" it stops at the blank, and the
        // substring is "30". The cast is needed because isdigit() is undefined for negative char
        // values.
        while (start > 0 && std::isdigit(static_cast<unsigned char>(firstLine[start - 1]))) {
            --start;
        }
        volumes.push_back(std::stoi(firstLine.substr(start, at - start)));
    }
    return volumes;
}

void useAudioBehavior(RecorderFixture& recorder, RecordingAudioBehavior behavior) {
    recorder.changeSettings(
        [behavior](DictovaSettings& s) { s.recordingAudioBehavior = behavior; });
}

// A start or stop, and what it does to the other sounds (players paused, output muted) done.
void startSettled(RecorderFixture& recorder) {
    recorder.client.startRecording();
    recorder.live->waitForMediaTasks();
}
void stopSettled(RecorderFixture& recorder) {
    recorder.client.stopRecording();
    recorder.live->waitForMediaTasks();
}

// For tests with players. The constructor's body runs once both members exist, so the bus address
// is exported before a test creates its recorder. Members go in reverse order: the server first,
// then the bus.
struct MediaFixture {
    MediaFixture() { bus.exportAddress(); }

    SessionBus bus;
    PulseAudioServer server;
};

TEST(MediaControlTest, OnlyPlayingPlayersArePausedAndExactlyThoseResume) {
    MediaFixture media;
    ASSERT_TRUE(media.server.started());
    FakeMprisPlayer music(media.bus, {.name = "music", .status = "Playing"});
    FakeMprisPlayer video(media.bus, {.name = "video", .status = "Paused"});
    ASSERT_TRUE(music.started() && video.started());
    RecorderFixture recorder(media.server);
    useAudioBehavior(recorder, RecordingAudioBehavior::pauseMedia);
    LogCapture log;
    ScopedPrivateLogging clearValues(true);

    startSettled(recorder);
    EXPECT_EQ(music.status(), "Paused");
    EXPECT_EQ(video.status(), "Paused");
    // One start is expected to leave two entries with this text, so adding or dropping a log call
    // on that path shows up here.
    EXPECT_EQ(log.count("Paused media players: music"), 2u);

    stopSettled(recorder);
    EXPECT_EQ(music.status(), "Playing");
    EXPECT_EQ(video.status(), "Paused");  // it was not playing, so it is not started
    EXPECT_TRUE(log.contains("Resuming players: music"));

    // Nothing is left over: the next stop of a "do nothing" recording resumes nothing.
    useAudioBehavior(recorder, RecordingAudioBehavior::doNothing);
    // Removes the first stop's "Resuming players" line, which would otherwise fail the check
    // below.
    log.clear();
    recorder.client.startRecording();
    stopSettled(recorder);
    EXPECT_FALSE(log.contains("Resuming players"));
}

TEST(MediaControlTest, AStopDuringThePauseStepResumesWhatThatStepPaused) {
    MediaFixture media;
    ASSERT_TRUE(media.server.started());
    testing::TemporaryFolder markers;
    const auto marker = markers / "pause-arrived";
    // The player takes 1.5 s over the pause and the marker file shows that the request has reached
    // it. Together they give the test a window in which to stop while the pause is under way.
    FakeMprisPlayer music(media.bus, {.name = "music",
                                      .status = "Playing",
                                      .pauseDelaySeconds = 1.5,
                                      .pauseMarker = marker.string()});
    ASSERT_TRUE(music.started());
    RecorderFixture recorder(media.server);
    useAudioBehavior(recorder, RecordingAudioBehavior::pauseMedia);
    LogCapture log;
    ScopedPrivateLogging clearValues(true);

    recorder.client.startRecording();
    // Waits at most 500 times 20 ms, about 10 s. The assertion after the loop tells an arrived
    // pause from a timeout.
    for (int i = 0; i < 500 && !std::filesystem::exists(marker); ++i) {
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(std::filesystem::exists(marker));
    recorder.client.stopRecording();  // while the player is still being paused
    // Covers the delayed pause as well as the resume. Without this wait the player could still
    // read "Playing" because it had not paused yet, and the test would pass for the wrong reason.
    recorder.live->waitForMediaTasks();
    EXPECT_EQ(music.status(), "Playing");
    EXPECT_TRUE(log.contains("Resuming players: music"));
}

TEST(MediaControlTest, QuittingDuringARecordingResumesPlayersBeforeItReturns) {
    MediaFixture media;
    ASSERT_TRUE(media.server.started());
    FakeMprisPlayer music(media.bus, {.name = "music", .status = "Playing"});
    ASSERT_TRUE(music.started());
    RecorderFixture recorder(media.server);
    useAudioBehavior(recorder, RecordingAudioBehavior::pauseMedia);

    startSettled(recorder);
    ASSERT_EQ(music.status(), "Paused");
    // No waitForMediaTasks() follows: at quit nothing would be left to finish the job, so the
    // resume has to be complete when cleanup() returns.
    recorder.client.cleanup();
    EXPECT_EQ(music.status(), "Playing");
}

TEST(MediaControlTest, PausingGivesUpAfterThreeFailuresToReachTheBus) {
    PulseAudioServer server;
    ASSERT_TRUE(server.started());
    // Lives until the end of the test, so each of the starts below meets the same unreachable
    // address.
    testing::ScopedEnvironment unreachableBus("DBUS_SESSION_BUS_ADDRESS",
                                              "unix:path=/nonexistent/dictova-bus");
    RecorderFixture recorder(server);
    useAudioBehavior(recorder, RecordingAudioBehavior::pauseMedia);
    LogCapture log;
    ScopedPrivateLogging clearValues(true);

    // Four starts but three logged failures: the fourth no longer tries. Waiting before each stop
    // lets the attempt run into its failure, so that the stop cannot overtake it.
    for (int i = 0; i < 4; ++i) {
        recorder.client.startRecording();
        recorder.live->waitForMediaTasks();
        recorder.client.stopRecording();
    }
    EXPECT_EQ(log.count("Failed to pause media apps: "), 3u);
}

TEST(MediaControlTest, MuteSilencesTheDefaultOutputAndRestoresThatSameOutputWithItsBalance) {
    PulseAudioServer server;
    ASSERT_TRUE(server.started());
    ASSERT_TRUE(server.loadModule("module-null-sink", {"sink_name=headphones"}));
    const std::string speakers(PulseAudioServer::nullSinkName);
    // Two different values, so that restoring one common volume would be noticed: it would give 35
    // and 35 instead of 30 and 40. The logged 0.35 is the mean of the two channels.
    ASSERT_EQ(server.pactl({"set-sink-volume", speakers, "30%", "40%"}).exitStatus, 0);
    RecorderFixture recorder(server);
    useAudioBehavior(recorder, RecordingAudioBehavior::mute);
    LogCapture log;
    ScopedPrivateLogging clearValues(true);

    startSettled(recorder);
    EXPECT_EQ(sinkVolumes(server, speakers), (std::vector<int>{0, 0}));
    EXPECT_TRUE(log.contains("Muted system volume (was 0.35)"));

    // The user switches outputs meanwhile: the restore still goes to the muted one.
    ASSERT_TRUE(server.setDefaultSink("headphones"));
    stopSettled(recorder);
    EXPECT_EQ(sinkVolumes(server, speakers), (std::vector<int>{30, 40}));
    // Still at 100 on both channels: neither the mute nor the restore touched the output that
    // became the default in between.
    EXPECT_EQ(sinkVolumes(server, "headphones"), (std::vector<int>{100, 100}));
    EXPECT_TRUE(log.contains("Restored system volume to 0.35"));
}

TEST(MediaControlTest, TheVolumeBeforeTheFirstMuteIsWhatComesBack) {
    PulseAudioServer server;
    ASSERT_TRUE(server.started());
    const std::string speakers(PulseAudioServer::nullSinkName);
    ASSERT_EQ(server.pactl({"set-sink-volume", speakers, "50%"}).exitStatus, 0);
    RecorderFixture recorder(server);
    useAudioBehavior(recorder, RecordingAudioBehavior::mute);

    startSettled(recorder);
    ASSERT_EQ(sinkVolumes(server, speakers), (std::vector<int>{0, 0}));
    // Checked without a wait, as at quit. The same client records again below, so cleanup() must
    // leave it usable and must not leave an old saved volume behind.
    recorder.client.cleanup();
    EXPECT_EQ(sinkVolumes(server, speakers), (std::vector<int>{50, 50}));

    // Two starts without a stop: the second finds silence, yet the first volume comes back.
    startSettled(recorder);
    startSettled(recorder);
    // A second start that saved what it found would have stored 0 here, and the stop would then
    // leave the output silent.
    ASSERT_EQ(sinkVolumes(server, speakers), (std::vector<int>{0, 0}));
    stopSettled(recorder);
    EXPECT_EQ(sinkVolumes(server, speakers), (std::vector<int>{50, 50}));
}

TEST(MediaControlTest, AnOutputWhoseVolumeCannotBeReadIsNeitherMutedNorRestored) {
    PulseAudioServer server;
    ASSERT_TRUE(server.started());
    // Without any output there is no volume to read.
    const auto modules = server.pactl({"list", "short", "modules"}).output;
    // Each line of the listing starts with the module's number, then a tab and its name. Cutting
    // before the name leaves that number after the last newline. If the module is on the first
    // line, rfind() gives npos, and npos + 1 wraps to 0, the start of the text. stoul() stops at
    // the tab, and throws if there is no number.
    const auto line = modules.substr(0, modules.find("module-null-sink"));
    const auto index = std::stoul(line.substr(line.rfind('\n') + 1));
    ASSERT_TRUE(server.unloadModule(static_cast<std::uint32_t>(index)));
    RecorderFixture recorder(server);
    useAudioBehavior(recorder, RecordingAudioBehavior::mute);
    LogCapture log;
    ScopedPrivateLogging clearValues(true);

    startSettled(recorder);
    stopSettled(recorder);
    EXPECT_FALSE(log.contains("Muted system volume"));
    EXPECT_FALSE(log.contains("Restored system volume"));
    // Shows that the mute step did run and failed at reading; the two missing messages alone would
    // also fit a step that never started.
    EXPECT_TRUE(log.contains("Failed to get "));
}

TEST(MediaControlTest, AStopBeforeTheMuteStepRanMutesNothing) {
    PulseAudioServer server;
    ASSERT_TRUE(server.started());
    // The recording cannot start (stale working file), which ends its session at once.
    RecorderFixture recorder(server);
    // Makes a folder with something in it at the working file's own name, which cannot be removed
    // like a file, so the start fails.
    std::filesystem::create_directories(recorder.live->recordingURL() / "old");
    useAudioBehavior(recorder, RecordingAudioBehavior::mute);
    LogCapture log;
    ScopedPrivateLogging clearValues(true);

    startSettled(recorder);
    // 100 on both channels is the untouched volume. startSettled() has waited for the media tasks,
    // so a late mute would be seen.
    EXPECT_EQ(sinkVolumes(server, PulseAudioServer::nullSinkName), (std::vector<int>{100, 100}));
    EXPECT_FALSE(log.contains("Muted system volume"));
}

}  // namespace
}  // namespace dictova
