// Local streaming through the hub with the real Whisper engine and the generated test model:
// the run the hub owns, the segment times the settling relies on, and the tail pass.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "clients/local_streaming/LocalStreamingEngine.h"
#include "clients/transcription/HubTestSupport.h"
#include "clients/transcription/RecordingSamples.h"
#include "core/log/LogCapture.h"

namespace dictova::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What the dictation asks for while streaming, on one thread and without the hotter retries,
// so the random model stays quick on a busy machine.
WhisperDecodingOptions streamingOptions() {
    WhisperDecodingOptions options;
    options.language = "en";
    options.threads = 1;
    options.temperatureIncrement = 0;
    options.timestamps = false;
    options.suppressBlank = false;
    return options;
}

// About ten seconds of festival's speech: the phrases one after the other.
std::vector<float> tenSecondsOfSpeech() {
    std::vector<float> samples;
    for (int n = 1; samples.size() < 10 * 16000; n = n % 5 + 1) {
        const auto phrase = RecordingSamples::readMono16k(fs::path(DICTOVA_ENGINE_TEST_SPEECH) /
                                                          (std::to_string(n) + ".wav"));
        samples.insert(samples.end(), phrase.begin(), phrase.end());
    }
    samples.resize(10 * 16000);
    return samples;
}

class LocalStreamingHub : public HubTest {};

// Without timestamps whisper.cpp gives one segment per window, starting at 0 whatever the
// offset, so nothing would ever settle; the streaming engine asks for timed segments.
TEST_F(LocalStreamingHub, SegmentTimesCountFromTheFirstSampleWhateverTheOffset) {
    auto engine = std::make_shared<WhisperEngine>(whisperTestModel());
    const auto samples = tenSecondsOfSpeech();
    const auto pass = localStreamingEngine(engine);
    for (const double offset : {0.0, 4.0}) {
        SCOPED_TRACE(offset);
        auto options = streamingOptions();
        options.offsetSeconds = offset;
        const auto segments = pass(samples, options, {}, {});
        ASSERT_FALSE(segments.empty());
        for (const auto& segment : segments) {
            EXPECT_GE(segment.start, offset - 0.01);
            EXPECT_LE(segment.end, 10.0 + 0.01);
        }
    }
}

TEST_F(LocalStreamingHub, StreamsWhileFedThenStopsWithATail) {
    install("tiny");
    LogCapture capture(LogCapture::Output::silenced);
    ScopedPrivateLogging reveal(true);
    const auto client = TranscriptionClientLive::client(live);
    const auto samples = tenSecondsOfSpeech();

    std::atomic<bool> feeding = true;
    std::atomic<int> segmentsWhileFeeding = 0;
    auto options = streamingOptions();
    options.onSegment = [&](const WhisperSegment&) {
        if (feeding) {
            ++segmentsWhileFeeding;
        }
    };
    auto buffers = std::make_shared<AsyncStream<AudioBuffer>>();
    const auto events =
        client.startStreamingTranscription("tiny", options, buffers, AudioFormat{}, {});
    ASSERT_TRUE(events);
    EXPECT_TRUE(capture.contains("Transcription", "Local streaming started for model=tiny"));
    auto drained = std::async(std::launch::async, [events] {
        std::vector<LocalStreamingEvent> seen;
        while (auto event = events->next()) {
            seen.push_back(*event);
        }
        return seen;
    });

    // The recorder's 4096-frame buffers at twice the speed of speech.
    constexpr std::size_t frames = 4096;
    for (std::size_t at = 0; at < samples.size(); at += frames) {
        const auto end = std::min(samples.size(), at + frames);
        buffers->yield(AudioBuffer{AudioFormat{},
                                   {std::vector<float>(samples.begin() + static_cast<long>(at),
                                                       samples.begin() + static_cast<long>(end))}});
        std::this_thread::sleep_for(128ms);
    }
    feeding = false;
    EXPECT_GT(segmentsWhileFeeding, 0) << "no pass ran while the audio came in";

    // The recorder stops first, then the run; the run then ends at once.
    buffers->finish();
    const auto stopStart = std::chrono::steady_clock::now();
    const auto result = client.stopStreamingTranscription(streamingOptions());
    EXPECT_LT(std::chrono::steady_clock::now() - stopStart, 10s);
    ASSERT_EQ(drained.wait_for(10s), std::future_status::ready) << "the events did not end";
    const auto seen = drained.get();
    for (const auto& event : seen) {
        EXPECT_NE(event.kind, LocalStreamingEvent::Kind::error) << event.text;
    }

    // Everything fed reached the run: the tail ends with the last sample.
    ASSERT_TRUE(result.tailContext);
    const auto& tail = *result.tailContext;
    ASSERT_LE(tail.samples.size(), samples.size());
    EXPECT_EQ(tail.samples.back(), samples.back());
    EXPECT_EQ(tail.options.offsetSeconds, 0);
    const auto tailText = client.transcribeTailAudio(tail);
    EXPECT_TRUE(capture.contains("Transcription", "[TailPass] Completed in "));
    if (tailText) {
        EXPECT_FALSE(tailText->empty());
    }
    // A second stop finds no run.
    const auto again = client.stopStreamingTranscription(streamingOptions());
    EXPECT_FALSE(again.instantText);
    EXPECT_FALSE(again.tailContext);
}

TEST_F(LocalStreamingHub, AModelThatCannotLoadLeavesNoRun) {
    const auto client = TranscriptionClientLive::client(live);
    auto buffers = std::make_shared<AsyncStream<AudioBuffer>>();
    // Nothing is published under this name, so the download fails.
    EXPECT_ANY_THROW(client.startStreamingTranscription("missing", streamingOptions(), buffers,
                                                        AudioFormat{}, {}));
    const auto result = client.stopStreamingTranscription(streamingOptions());
    EXPECT_FALSE(result.instantText);
    EXPECT_FALSE(result.tailContext);
    EXPECT_EQ(client.transcribeTailAudio(TailContext{{0.1f, 0.2f}, "", {}, 0}), std::nullopt);
}

}  // namespace
}  // namespace dictova::testing
