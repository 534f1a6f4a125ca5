#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "clients/recording/RecordingTestSupport.h"
#include "core/files/AppFiles.h"
#include "core/log/LogCapture.h"
#include "support/Polling.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryFolder.h"

namespace dictova {
namespace {

using namespace std::chrono_literals;
using testing::PulseAudioServer;
using testing::RecorderFixture;

std::vector<std::filesystem::path> copiesIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> copies;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with("dictova-recording-")) {
            copies.push_back(entry.path());
        }
    }
    return copies;
}

TEST(RecordingClientLiveTest, AToneFromTheMicrophoneBecomesAWavAndAStreamOfWholeBuffers) {
    PulseAudioServer server({.pipeRate = 44100, .pipeChannels = 2});
    ASSERT_TRUE(server.started());
    RecorderFixture recorder(server);
    LogCapture log;
    ScopedPrivateLogging clearValues(true);

    const auto earlier = recorder.client.observeAudioBuffers();
    EXPECT_EQ(recorder.client.currentInputFormat(), std::nullopt);
    recorder.client.startRecording();
    // A stream fetched before the start belongs to the previous recording.
    EXPECT_TRUE(earlier->isFinished());
    const auto buffers = recorder.client.observeAudioBuffers();
    EXPECT_FALSE(buffers->isFinished());
    const AudioFormat expected{44100, 2, AudioSampleType::float32, false};
    EXPECT_EQ(recorder.client.currentInputFormat(), expected);
    EXPECT_TRUE(log.contains("Recording started (PulseAudio, rate=44100"));

    recorder.feedTone(1.5, 0.5);
    std::this_thread::sleep_for(300ms);
    const auto file = recorder.client.stopRecording();
    EXPECT_TRUE(buffers->isFinished());
    EXPECT_TRUE(log.contains("Recording stopped"));

    EXPECT_EQ(file.parent_path(), recorder.folder.path());
    EXPECT_TRUE(file.filename().string().starts_with("dictova-recording-"));
    const auto wav = testing::readWav(file);
    EXPECT_EQ(wav.rate, 44100);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_NEAR(static_cast<double>(wav.frames()), 1.5 * 44100, 0.1 * 44100);
    EXPECT_NEAR(wav.rms(), 0.5 / std::sqrt(2.0), 0.02);

    const auto delivered = testing::drain(*buffers, 100ms);
    ASSERT_GE(delivered.size(), 14u);  // 1.5 s = 16 whole buffers of 4096 frames
    std::size_t frames = 0;
    for (const auto& buffer : delivered) {
        EXPECT_EQ(buffer.format, expected);
        ASSERT_EQ(buffer.channels.size(), 2u);
        EXPECT_EQ(buffer.frameCount(), 4096u);
        EXPECT_EQ(buffer.channels[1].size(), 4096u);
        frames += buffer.frameCount();
    }
    EXPECT_LE(frames, wav.frames());

    // The level stream outlives recordings and metered every buffer from channel 0.
    const auto meters = testing::drain(*recorder.client.observeAudioLevel(), 100ms);
    EXPECT_EQ(meters.size(), delivered.size());
    EXPECT_NEAR(meters.at(5).averagePower, Meter::level(0.5f / std::sqrt(2.0f)), 0.01);
    EXPECT_NEAR(meters.at(5).peakPower, Meter::level(0.5f), 0.01);
    // The format of the last recording stays after its stop.
    EXPECT_EQ(recorder.client.currentInputFormat(), expected);
}

TEST(RecordingClientLiveTest, EveryStopHandsOverTheOnlyCopyOfItsRecording) {
    PulseAudioServer server({.pipeRate = 16000, .pipeChannels = 1});
    ASSERT_TRUE(server.started());
    RecorderFixture recorder(server);
    LogCapture log;
    ScopedPrivateLogging clearValues(true);

    recorder.startRecordingATone();
    const auto first = recorder.client.stopRecording();
    EXPECT_EQ(testing::readWav(first).rate, 16000);
    EXPECT_EQ(testing::readWav(first).channels, 1);
    // The handed-over file is the only copy: none waits in the working folder, and a stop
    // while idle hands on no old audio.
    EXPECT_EQ(copiesIn(recorder.folder.path()), std::vector{first});
    EXPECT_FALSE(std::filesystem::exists(recorder.live->recordingURL()));
    const auto second = recorder.client.stopRecording();
    EXPECT_TRUE(log.contains("stopRecording() called while engine was idle"));
    EXPECT_NE(first, second);
    EXPECT_FALSE(std::filesystem::exists(second));

    // Two starts without a stop: the first buffer stream ends at the second start.
    recorder.client.startRecording();
    const auto firstStream = recorder.client.observeAudioBuffers();
    recorder.client.startRecording();
    EXPECT_TRUE(firstStream->isFinished());
    EXPECT_FALSE(recorder.client.observeAudioBuffers()->isFinished());
    recorder.client.cleanup();
    EXPECT_TRUE(log.contains("RecordingClient cleaned up"));
    EXPECT_EQ(recorder.client.currentInputFormat(), std::nullopt);
}

TEST(RecordingClientLiveTest, AStaleWorkingFileThatCannotBeRemovedFailsTheStart) {
    PulseAudioServer server;
    ASSERT_TRUE(server.started());
    RecorderFixture recorder(server);
    // A folder (with something in it) at the working file's name cannot be unlinked.
    std::filesystem::create_directories(recorder.live->recordingURL() / "old");
    LogCapture log;
    ScopedPrivateLogging clearValues(true);

    recorder.client.startRecording();
    EXPECT_TRUE(log.contains(LogLevel::error, "Recording", "Failed to start recording: "));
    EXPECT_FALSE(log.contains("Recording started"));
    EXPECT_TRUE(recorder.client.observeAudioBuffers()->isFinished() ||
                testing::drain(*recorder.client.observeAudioBuffers(), 200ms).empty());

    // No old audio is handed on: the stop gives the working file's name, not a copy of it.
    EXPECT_EQ(recorder.client.stopRecording(), recorder.live->recordingURL());
    EXPECT_TRUE(log.contains("Failed to copy recording: "));
    EXPECT_TRUE(copiesIn(recorder.folder.path()).empty());
}

TEST(RecordingClientLiveTest, WithoutASoundServerTheStartFailsAndTheStopSaysSo) {
    PulseAudioServer server;
    ASSERT_TRUE(server.started());
    RecorderFixture recorder(server, "unix:/nonexistent/dictova-socket");
    LogCapture log;
    ScopedPrivateLogging clearValues(true);

    recorder.client.startRecording();
    EXPECT_TRUE(log.contains(LogLevel::error, "Recording", "Failed to start recording: "));
    EXPECT_EQ(recorder.client.currentInputFormat(), std::nullopt);
    EXPECT_EQ(recorder.client.stopRecording(), recorder.live->recordingURL());
    EXPECT_TRUE(log.contains("stopRecording() called while engine was idle"));
    EXPECT_TRUE(log.contains("Failed to copy recording: "));
    EXPECT_TRUE(recorder.client.getAvailableInputDevices().empty());
    EXPECT_FALSE(recorder.client.requestMicrophoneAccess());
}

// The sound server crashing mid-recording is said in the log at once; the stop still hands
// over what was recorded before.
TEST(RecordingClientLiveTest, ASoundServerThatDiesMidRecordingIsLoggedAndTheStopStillAnswers) {
    PulseAudioServer server({.pipeRate = 16000, .pipeChannels = 1});
    ASSERT_TRUE(server.started());
    RecorderFixture recorder(server);
    LogCapture log;
    ScopedPrivateLogging clearValues(true);

    recorder.startRecordingATone();
    server.kill();
    EXPECT_TRUE(testing::pollUntil(
        [&] {
            return log.contains(LogLevel::error, "Recording",
                                "Recording interrupted: the sound server ended the stream (");
        },
        10s))
        << "the loss was not logged";

    const auto file = recorder.client.stopRecording();
    EXPECT_NE(file, recorder.live->recordingURL());
    EXPECT_GT(testing::readWav(file).frames(), 0u);
    EXPECT_EQ(log.count("Recording interrupted"), 1u);
}

TEST(RecordingClientLiveTest, APlantedSymbolicLinkAtTheWorkingFileIsReplacedNotFollowed) {
    PulseAudioServer server;
    ASSERT_TRUE(server.started());
    RecorderFixture recorder(server);
    testing::TemporaryFolder elsewhere;
    const auto victim = elsewhere / "victim";
    testing::writeFile(victim, "keep me");
    std::filesystem::create_symlink(victim, recorder.live->recordingURL());

    recorder.client.startRecording();
    recorder.feedTone(0.3);
    const auto copy = recorder.client.stopRecording();
    EXPECT_EQ(testing::readFile(victim), "keep me");
    EXPECT_FALSE(std::filesystem::is_symlink(recorder.live->recordingURL()));
    EXPECT_EQ(testing::readWav(copy).channels, 2);
}

// Without a runtime folder each launch makes a working folder of its own in the temporary
// folder; it goes at quit.
TEST(RecordingClientLiveTest, AWorkingFolderMadeForTheRunGoesAtTheCleanUp) {
    PulseAudioServer server({.pipeRate = 16000, .pipeChannels = 1});
    ASSERT_TRUE(server.started());
    testing::TemporaryFolder temporary;
    testing::ScopedEnvironment environment("XDG_RUNTIME_DIR", nullptr);
    environment.set("TMPDIR", temporary.path().c_str());
    RecordingClientLive::Options options;
    options.settings = [] { return DictovaSettings{}; };
    options.soundServer = server.serverAddress();
    RecordingClientLive live(std::move(options));
    ASSERT_EQ(live.recordingURL().parent_path().parent_path(), temporary.path());
    live.client().startRecording();
    std::this_thread::sleep_for(300ms);
    const auto recording = live.client().stopRecording();
    std::filesystem::remove(recording);
    live.client().cleanup();
    EXPECT_TRUE(std::filesystem::is_empty(temporary.path()));
}

// Started from a folder with TMPDIR=tmp and no runtime folder: the folder made for the run, and
// so every recording handed out from it, is named by an absolute path, one that a history entry
// can hold and that later runs still know as the recorder's.
TEST(RecordingClientLiveTest, AWorkingFolderUnderARelativeTmpdirHasAnAbsolutePath) {
    testing::TemporaryFolder start;
    std::filesystem::create_directory(start.path() / "tmp");
    testing::ScopedEnvironment environment("XDG_RUNTIME_DIR", nullptr);
    environment.set("TMPDIR", "tmp");
    testing::ScopedCurrentDirectory current(start.path());
    const auto folder = privateRecordingFolder();
    EXPECT_TRUE(folder.is_absolute()) << folder;
    EXPECT_TRUE(std::filesystem::equivalent(folder.parent_path(), start.path() / "tmp"));
    EXPECT_TRUE(AppFiles::isRecorderFolder(folder)) << folder;
    std::filesystem::remove(folder);
}

TEST(RecordingClientLiveTest, TheWorkingFolderIsPrivateToTheUser) {
    testing::TemporaryFolder runtime;
    const char* previous = ::getenv("XDG_RUNTIME_DIR");
    const std::optional<std::string> saved =
        previous ? std::optional(std::string(previous)) : std::nullopt;
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);

    // Made 0700 under the runtime folder; an existing one open to others is closed again.
    auto folder = privateRecordingFolder();
    EXPECT_EQ(folder, runtime / "dictova");
    struct stat facts {};
    ASSERT_EQ(::stat(folder.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0700u);
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(privateRecordingFolder(), folder);
    ASSERT_EQ(::stat(folder.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0700u);

    // A symbolic link planted at the name is not used: a fresh private folder is made.
    std::filesystem::remove(folder);
    testing::TemporaryFolder trap;
    std::filesystem::create_symlink(trap.path(), folder);
    const auto fallback = privateRecordingFolder();
    EXPECT_NE(fallback, folder);
    ASSERT_EQ(::lstat(fallback.c_str(), &facts), 0);
    EXPECT_TRUE(S_ISDIR(facts.st_mode));
    EXPECT_EQ(facts.st_mode & 0777, 0700u);
    std::filesystem::remove(fallback);

    if (saved) {
        ::setenv("XDG_RUNTIME_DIR", saved->c_str(), 1);
    } else {
        ::unsetenv("XDG_RUNTIME_DIR");
    }
}

}  // namespace
}  // namespace dictova
