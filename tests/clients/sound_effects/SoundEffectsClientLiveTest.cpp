/*
 * Plays real sound effects into a private PulseAudio server and judges the live client by what
 * comes out. A recorder on the monitor of the server's null output takes the loudest sample, which
 * is compared with the peak of the decoded MP3 file times the expected gain. Effects have to be
 * preloaded before they can play, and playing goes on in the background, so the tests call
 * waitUntilIdle before they look at the result. Missing files, broken files and an absent server
 * are checked through the captured log.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>

#include "app/live/sound_effects/SoundEffectsClientLive.h"
#include "core/files/Resources.h"
#include "core/log/LogCapture.h"
#include "platform/audio/Mp3Decoder.h"
#include "platform/audio/PulseRecordStream.h"
#include "support/PulseAudioServer.h"
#include "support/TemporaryFolder.h"

namespace dictova {
namespace {

using namespace std::chrono_literals;
using testing::PulseAudioServer;

// A live client whose settings the test can change between plays. The settings callback captures
// this object, so live is declared after the mutex and the settings: members are destroyed in
// reverse order, and both outlast the client that reads them.
struct SoundFixture {
    explicit SoundFixture(PulseAudioServer& server) {
        SoundEffectsClientLive::Options options;
        // Hands out a copy made under the lock, so a change() from the test is seen whole or not
        // at all, whichever thread asks.
        options.settings = [this] {
            std::lock_guard lock(mutex);
            return settings;
        };
        options.soundServer = server.serverAddress();
        live = std::make_unique<SoundEffectsClientLive>(std::move(options));
        client = live->client();
    }

    void change(const std::function<void(DictovaSettings&)>& body) {
        std::lock_guard lock(mutex);
        body(settings);
    }

    std::mutex mutex;
    DictovaSettings settings;
    std::unique_ptr<SoundEffectsClientLive> live;
    SoundEffectsClient client;
};

// The loudest sample that reaches the output while `play` runs and a moment after.
float loudestOnTheOutput(const PulseAudioServer& server, const std::function<void()>& play) {
    auto connection = PulseConnection::connect(server.serverAddress());
    std::mutex mutex;
    float peak = 0;
    std::size_t received = 0;
    // The callback writes to the mutex, peak and received of this function by reference. They are
    // declared before the recorder so that they outlive it.
    auto recorder = PulseRecordStream::start(
        connection, std::string(PulseAudioServer::nullSinkMonitorName), {44100, 2, std::nullopt},
        1024, [&](std::span<const float> samples, bool) {
            std::lock_guard lock(mutex);
            received += samples.size();
            for (float sample : samples) {
                peak = std::max(peak, std::fabs(sample));
            }
        });
    // An idle null output renders its first block only after its long idle latency; measure
    // once its monitor delivers.
    for (int i = 0; i < 250; ++i) {
        std::this_thread::sleep_for(20ms);
        std::lock_guard lock(mutex);
        if (received > 0) {
            break;
        }
    }
    {
        // Drops whatever was heard while waiting, so the result covers play() and the time after
        // it.
        std::lock_guard lock(mutex);
        peak = 0;
    }
    play();
    // Samples reach the monitor some time after the client has finished with them, so recording
    // goes on a little longer to catch the tail.
    std::this_thread::sleep_for(700ms);
    recorder->stop();
    std::lock_guard lock(mutex);
    return peak;
}

// The peak at full volume, to which the tests apply the gain they expect. The path is dereferenced
// unchecked, so the effect's file must exist in the current resource folder.
float filePeak(SoundEffect effect) {
    const auto sound = decodeMp3(*Resources::pathForResource(rawValue(effect), "mp3", "sounds"));
    float peak = 0;
    for (float sample : sound.interleaved) {
        peak = std::max(peak, std::fabs(sample));
    }
    return peak;
}

TEST(SoundEffectsClientLiveTest, AnEffectSoundsAtTheSettingsVolumeCappedLow) {
    PulseAudioServer server;
    ASSERT_TRUE(server.started());
    SoundFixture sounds(server);
    sounds.client.preloadSounds();
    const float peak = filePeak(SoundEffect::startRecording);
    // Makes sure the file is loud enough to tell the rows apart. At a peak of 0.3 the quietest
    // audible row expects 0.03, well clear of its tolerance of 0.005.
    ASSERT_GT(peak, 0.3f);

    // heard is the expected gain, as a share of the file's own peak.
    struct Row {
        bool enabled;
        double volume;
        double heard;
    };
    // Volume 1.0 is capped at 0.2, 0.1 is used as it is, a negative volume counts as silence, and
    // switching effects off silences a volume that would otherwise be heard.
    for (const Row& row :
         {Row{true, 1.0, 0.2}, Row{true, 0.1, 0.1}, Row{true, -0.5, 0.0}, Row{false, 0.2, 0.0}}) {
        SCOPED_TRACE(::testing::Message() << "enabled " << row.enabled << " volume " << row.volume);
        sounds.change([&](DictovaSettings& s) {
            s.soundEffectsEnabled = row.enabled;
            s.soundEffectsVolume = row.volume;
        });
        const float loudest = loudestOnTheOutput(server, [&] {
            sounds.client.play(SoundEffect::startRecording);
            sounds.live->waitUntilIdle();
        });
        // The tolerance is a tenth of the expected level plus a fixed 0.002, which leaves the
        // silent rows some room. With a file peak of 0.5, volume 1.0 should give 0.1, give or take
        // 0.012.
        EXPECT_NEAR(loudest, row.heard * peak, 0.1 * row.heard * peak + 0.002);
    }
}

TEST(SoundEffectsClientLiveTest, StopSilencesAnEffectThatIsStillPlaying) {
    PulseAudioServer server;
    ASSERT_TRUE(server.started());
    SoundFixture sounds(server);
    sounds.client.preloadSounds();
    sounds.client.preloadSounds();  // the second does nothing
    const float loudest = loudestOnTheOutput(server, [&] {
        sounds.client.play(SoundEffect::cancel);
        sounds.client.stopAll();
        sounds.live->waitUntilIdle();
        // Still inside the measured stretch, so any part of cancel that got past the stop would be
        // recorded.
        std::this_thread::sleep_for(100ms);
        // Playing after a stop starts over, and stopping an effect never played is harmless.
        sounds.client.stop(SoundEffect::pasteTranscript);
        sounds.client.play(SoundEffect::stopRecording);
        sounds.live->waitUntilIdle();
    });
    // The settings are left at their defaults, and the level expected is that of stopRecording at
    // a gain of 0.2.
    EXPECT_NEAR(loudest, 0.2 * filePeak(SoundEffect::stopRecording), 0.03);
}

TEST(SoundEffectsClientLiveTest, SoundsThatAreNotLoadedAreReportedByName) {
    PulseAudioServer server;
    ASSERT_TRUE(server.started());
    testing::TemporaryFolder resources;
    // Sets up three outcomes for one preload: cancel exists but cannot be decoded, stopRecording
    // is a good file, and the other two effects have no file.
    std::filesystem::create_directories(resources / "sounds");
    testing::writeFile(resources / "sounds" / "cancel.mp3", "not an mp3 at all");
    // Has to come before the resource folder is switched, because the lookup must still find the
    // real file.
    std::filesystem::copy_file(*Resources::pathForResource("stopRecording", "mp3", "sounds"),
                               resources / "sounds" / "stopRecording.mp3");
    Resources::setResourceFolderForTesting(resources.path());
    SoundFixture sounds(server);
    LogCapture log;
    ScopedPrivateLogging clearValues(true);

    // Before the preload: reported when sounds are on, silent when they are off.
    sounds.client.play(SoundEffect::startRecording);
    sounds.live->waitUntilIdle();
    EXPECT_EQ(log.count("Requested sound startRecording not preloaded"), 1u);
    sounds.change([](DictovaSettings& s) { s.soundEffectsEnabled = false; });
    sounds.client.play(SoundEffect::startRecording);
    sounds.live->waitUntilIdle();
    // Still 1, the count from the first play: with effects off the second play adds no line.
    EXPECT_EQ(log.count("Requested sound startRecording not preloaded"), 1u);
    sounds.change([](DictovaSettings& s) { s.soundEffectsEnabled = true; });

    sounds.client.preloadSounds();
    // The override is shared by the whole process and points into a folder that goes away with
    // this test. Resetting it here also means the plays below depend on what the preload has
    // already loaded.
    Resources::setResourceFolderForTesting(std::nullopt);
    EXPECT_TRUE(
        log.contains(LogLevel::error, "SoundEffect", "Missing sound resource pasteTranscript.mp3"));
    // Only the start of the message is matched, as the reason after the colon comes from the
    // decoder.
    EXPECT_TRUE(log.contains(LogLevel::error, "SoundEffect", "Failed to load sound cancel: "));
    sounds.client.play(SoundEffect::cancel);
    sounds.client.play(SoundEffect::stopRecording);
    sounds.live->waitUntilIdle();
    // A file that failed to decode is treated like one that was never loaded, while stopRecording,
    // loaded in the same pass, adds no such line.
    EXPECT_EQ(log.count("Requested sound cancel not preloaded"), 1u);
    EXPECT_EQ(log.count("Requested sound stopRecording not preloaded"), 0u);
}

TEST(SoundEffectsClientLiveTest, WithoutASoundServerPlayingLogsAndLaterPlaysWork) {
    SoundEffectsClientLive::Options options;
    options.settings = [] { return DictovaSettings{}; };
    // No socket exists at this path, so connecting fails each time it is tried.
    options.soundServer = "unix:/nonexistent/dictova-socket";
    SoundEffectsClientLive live(std::move(options));
    const auto client = live.client();
    // Begins after the client has been made, so the count below covers preloadSounds and the one
    // play.
    LogCapture log;

    client.preloadSounds();
    client.play(SoundEffect::startRecording);
    live.waitUntilIdle();
    // Every play tries to start the playback again, and says why it could not.
    EXPECT_EQ(log.count("Failed to start audio playback: "), 2u);
}

}  // namespace
}  // namespace dictova
