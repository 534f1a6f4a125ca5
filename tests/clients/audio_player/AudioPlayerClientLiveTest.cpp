// The live player against a private sound server, heard through its null output's monitor.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include "app/live/audio_player/AudioPlayerClientLive.h"
#include "platform/audio/PulseRecordStream.h"
#include "platform/audio/WavFileWriter.h"
#include "support/Expectations.h"
#include "support/PulseAudioServer.h"
#include "support/TemporaryFolder.h"

namespace dictova::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Listens to everything the null output plays and keeps the loudest sample since reset().
class OutputListener {
  public:
    explicit OutputListener(const PulseAudioServer& server) {
        auto connection = PulseConnection::connect(server.serverAddress());
        recorder_ = PulseRecordStream::start(
            connection, std::string(PulseAudioServer::nullSinkMonitorName),
            {44100, 2, std::nullopt}, 1024, [this](std::span<const float> samples, bool) {
                std::lock_guard lock(mutex_);
                received_ += samples.size();
                for (float sample : samples) {
                    peak_ = std::max(peak_, std::fabs(sample));
                }
            });
        // An idle null output renders its first block only after its long idle latency.
        EXPECT_TRUE(eventually([this] {
            std::lock_guard lock(mutex_);
            return received_ > 0;
        }));
        reset();
    }
    ~OutputListener() { recorder_->stop(); }

    void reset() {
        std::lock_guard lock(mutex_);
        peak_ = 0;
    }
    float peak() const {
        std::lock_guard lock(mutex_);
        return peak_;
    }

  private:
    mutable std::mutex mutex_;
    float peak_ = 0;
    std::size_t received_ = 0;
    std::unique_ptr<PulseRecordStream> recorder_;
};

std::filesystem::path writeTone(const std::filesystem::path& file, double seconds) {
    WavFileWriter writer(file, 16000, 1);
    writer.write(sineTone(440, 0.5, seconds, 16000, 1));
    writer.close();
    return file;
}

class AudioPlayerLiveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.started());
        live = std::make_unique<AudioPlayerClientLive>(
            AudioPlayerClientLive::Options{server.serverAddress()});
        client = live->client();
    }

    PulseAudioServer server{PulseAudioServer::Options{44100, 2, false}};
    TemporaryFolder folder;
    std::unique_ptr<AudioPlayerClientLive> live;
    AudioPlayerClient client;
};

TEST_F(AudioPlayerLiveTest, PlaysARecordingAndReportsItsEnd) {
    const auto file = writeTone(folder / "tone.wav", 0.6);
    OutputListener output(server);
    auto player = client.makePlayer(file);
    std::atomic<int> finished = 0;
    std::atomic<Clock::rep> finishedAt = 0;
    player->setDelegate([&] {
        finishedAt = Clock::now().time_since_epoch().count();
        ++finished;
    });
    const auto started = Clock::now();
    player->play();
    ASSERT_TRUE(eventually([&] { return finished > 0; }));
    // The end comes once the sound has been played, not when it was handed over.
    EXPECT_GE(Clock::time_point(Clock::duration(finishedAt.load())) - started, 400ms);
    EXPECT_NEAR(output.peak(), 0.5, 0.1);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(finished, 1);
}

// A recording shorter than the server's prebuffer, or one without a single frame, still
// plays out and ends: the row must not stay "playing". The listener comes a moment after
// the player is made, as it does from the history screen: an empty stream has drained by
// then, and its end must still reach the listener once it plays.
TEST_F(AudioPlayerLiveTest, TinyAndEmptyRecordingsEndToo) {
    for (const double seconds : {0.05, 0.0}) {
        const auto file = writeTone(folder / ("tiny" + std::to_string(seconds) + ".wav"), seconds);
        auto player = client.makePlayer(file);
        std::this_thread::sleep_for(300ms);
        std::atomic<int> finished = 0;
        player->setDelegate([&] { ++finished; });
        player->play();
        EXPECT_TRUE(eventually([&] { return finished > 0; })) << seconds << " s";
    }
}

TEST_F(AudioPlayerLiveTest, StopSilencesThePlaybackAndNeverReportsAnEnd) {
    const auto file = writeTone(folder / "long.wav", 1.5);
    OutputListener output(server);
    auto player = client.makePlayer(file);
    std::atomic<int> finished = 0;
    player->setDelegate([&] { ++finished; });
    player->play();
    ASSERT_TRUE(eventually([&] { return output.peak() > 0.3f; }));
    player->stop();
    std::this_thread::sleep_for(300ms);
    output.reset();
    // Well past the tone's own end.
    std::this_thread::sleep_for(1800ms);
    EXPECT_LT(output.peak(), 0.01f);
    EXPECT_EQ(finished, 0);
    // Dropping a stopped player is quiet too.
    player.reset();
    EXPECT_EQ(finished, 0);
}

TEST_F(AudioPlayerLiveTest, FilesThatCannotBePlayedAreRefusedWithTheirReason) {
    writeFile(folder / "notes.wav", "this is not audio");
    std::filesystem::create_directories(folder / "folder.wav");
    struct Case {
        const char* name;
        std::filesystem::path file;
        const char* reason;
    };
    const std::vector<Case> cases{
        {"a missing file", folder / "gone.wav", "does not exist"},
        {"text, not audio", folder / "notes.wav", "could not be read as audio"},
        {"a folder", folder / "folder.wav", "does not exist or is not a file"},
    };
    for (const auto& row : cases) {
        const auto error = errorOf<AudioPlayerError>([&] { client.makePlayer(row.file); });
        EXPECT_NE(std::string(error.what()).find(row.reason), std::string::npos)
            << row.name << ": " << error.what();
    }
}

}  // namespace
}  // namespace dictova::testing
