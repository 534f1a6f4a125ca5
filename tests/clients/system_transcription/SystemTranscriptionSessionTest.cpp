#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <stop_token>
#include <thread>

#include "clients/system_transcription/SpeechAudioConverter.h"
#include "clients/system_transcription/SystemSpeechFixture.h"
#include "core/log/LogCapture.h"

namespace dictova {
namespace {

using testing::SystemSpeechTest;
using testing::throwsASRError;
using Code = SystemASRError::Code;
using namespace std::chrono_literals;

const AudioFormat float48k{48000, 1, AudioSampleType::float32, false};

std::vector<std::string> drain(AsyncStream<std::string>& stream) {
    std::vector<std::string> texts;
    while (auto text = stream.next(10s))
        texts.push_back(*text);
    return texts;
}

TEST_F(SystemSpeechTest, TranscribeFileGivesTheSpokenWords) {
    const auto client = SystemTranscriptionClientLive::liveValue(englishEnvironment());
    LogCapture log(LogCapture::Output::silenced);
    for (const auto* file : {"1.wav", "1-48k-float.wav"}) {
        EXPECT_EQ(client.transcribeFile(testing::speechDir / file, Locale("en_US")),
                  testing::phrase)
            << file;
    }
    EXPECT_TRUE(log.contains("SystemASR", "Starting batch transcription, locale=en_US"));
    EXPECT_TRUE(log.contains("SystemASR", "Batch transcription completed: 36 chars in "));

    // Silence is no error, only no text.
    const auto quiet = folder_ / "quiet.wav";
    ASSERT_EQ(
        std::system(("sox -q -n -r 16000 -c 1 -b 16 " + quiet.string() + " trim 0 1").c_str()), 0);
    EXPECT_EQ(client.transcribeFile(quiet, Locale("en-US")), "");

    testing::writeFile(folder_ / "text.wav", "not audio");
    EXPECT_THROW(client.transcribeFile(folder_ / "text.wav", Locale("en-US")), std::runtime_error);
    EXPECT_THROW(client.transcribeFile(folder_ / "missing.wav", Locale("en-US")),
                 std::runtime_error);
}

TEST_F(SystemSpeechTest, ALocaleWithoutAPackIsReportedAsEvicted) {
    const auto client = SystemTranscriptionClientLive::liveValue(englishEnvironment());
    LogCapture log(LogCapture::Output::silenced);
    EXPECT_TRUE(throwsASRError(
        [&] { client.transcribeFile(testing::speechDir / "1.wav", Locale("de_DE")); },
        Code::assetEvicted));
    EXPECT_TRUE(
        throwsASRError([&] { client.startStreaming(Locale("de_DE"), {}); }, Code::assetEvicted));
    EXPECT_EQ(log.count("Asset evicted for locale de_DE, prompting re-download"), 2u);
    EXPECT_TRUE(throwsASRError([&] { client.feedBuffer(AudioBuffer{}); }, Code::noActiveSession));
}

// A microphone's 20 ms buffers at 48 kHz float, converted by the session.
TEST_F(SystemSpeechTest, AStreamingSessionGivesPartialsAndTheWordsAtStop) {
    const auto client = SystemTranscriptionClientLive::liveValue(englishEnvironment());
    const auto recording = testing::readSound(testing::speechDir / "1-48k-float.wav");
    ASSERT_EQ(recording.format, float48k);

    const auto session = client.startStreaming(Locale("en-US"), {});
    EXPECT_EQ(session.audioFormat, (AudioFormat{16000, 1, AudioSampleType::int16, true}));
    std::atomic<int> seen{0};
    auto reader = std::async(std::launch::async, [&] {
        std::vector<std::string> texts;
        while (auto text = session.partialResults->next(10s)) {
            texts.push_back(*text);
            ++seen;
        }
        return texts;
    });
    for (std::size_t at = 0; at < recording.frameCount(); at += 960)
        client.feedBuffer(testing::slice(recording, at, 960));
    // Partial results come while the session runs, before anyone stops it.
    for (int i = 0; i < 200 && seen == 0; ++i)
        std::this_thread::sleep_for(50ms);
    EXPECT_GT(seen, 0);
    const auto text = client.stopStreaming();
    EXPECT_EQ(text, testing::phrase);
    ASSERT_EQ(reader.wait_for(10s), std::future_status::ready);
    const auto partials = reader.get();
    ASSERT_GE(partials.size(), 2u);
    EXPECT_EQ(partials.back(), testing::phrase);
    EXPECT_NE(partials.front(), testing::phrase);  // a volatile hypothesis came first
    EXPECT_TRUE(session.partialResults->isFinished());
}

TEST_F(SystemSpeechTest, SessionStates) {
    auto live = std::make_shared<SystemTranscriptionClientLive>(englishEnvironment());
    const auto client = live->client();
    const auto recording = testing::readSound(testing::speechDir / "1-48k-float.wav");
    LogCapture log(LogCapture::Output::silenced);

    // Idle: nothing to feed, nothing to stop.
    EXPECT_TRUE(throwsASRError([&] { client.feedBuffer(testing::slice(recording, 0, 960)); },
                               Code::noActiveSession));
    EXPECT_EQ(client.stopStreaming(), "");
    EXPECT_TRUE(log.contains("Streaming session stopped: 0 chars"));

    // A second start discards the first session: its stream ends and its words are lost.
    const auto first = client.startStreaming(Locale("en-US"), {});
    for (std::size_t at = 0; at < recording.frameCount() / 2; at += 960)
        client.feedBuffer(testing::slice(recording, at, 960));
    const auto second = client.startStreaming(Locale("en-US"), {});
    drain(*first.partialResults);
    EXPECT_TRUE(first.partialResults->isFinished());
    EXPECT_EQ(live->convertersMade(), 1);
    // The first session's own handle ends nothing more, and a late buffer of it reaches nothing:
    // the second session goes on.
    first.cancel();
    EXPECT_EQ(first.finish(), "");
    EXPECT_TRUE(throwsASRError([&] { first.feed(testing::slice(recording, 0, 960)); },
                               Code::noActiveSession));
    EXPECT_TRUE(live->hasActiveSession());
    // A start cancelled before it began replaces nothing.
    std::stop_source abandoned;
    abandoned.request_stop();
    EXPECT_THROW(client.startStreaming(Locale("en-US"), abandoned.get_token()), std::runtime_error);

    // Buffers in the session's own format need no converter; a format change makes one, and
    // the next buffer of that format reuses it.
    AudioBuffer own;
    own.format = second.audioFormat;
    own.channels = {std::vector<float>(320, 0.0f)};
    client.feedBuffer(own);
    EXPECT_EQ(live->convertersMade(), 1);
    const std::vector<std::pair<AudioFormat, int>> formats = {
        {float48k, 2},
        {float48k, 2},
        {{44100, 2, AudioSampleType::float32, false}, 3},
        {{44100, 2, AudioSampleType::float32, false}, 3},
        {float48k, 4}};
    for (const auto& [format, made] : formats) {
        AudioBuffer silence;
        silence.format = format;
        silence.channels.assign(format.channelCount, std::vector<float>(480, 0.0f));
        client.feedBuffer(silence);
        EXPECT_EQ(live->convertersMade(), made) << format.sampleRate;
    }
    // Buffers that do not match their own format are refused; the session goes on.
    AudioBuffer ragged;
    ragged.format = {48000, 2, AudioSampleType::float32, false};
    ragged.channels = {std::vector<float>(480), std::vector<float>(479)};
    EXPECT_TRUE(throwsASRError([&] { client.feedBuffer(ragged); }, Code::audioConversionFailed));
    for (const double rate : {0.0, -48000.0, 1e-300, std::nan(""), 1e12}) {
        AudioBuffer badRate;
        badRate.format = {rate, 1, AudioSampleType::float32, false};
        badRate.channels = {std::vector<float>(480)};
        EXPECT_TRUE(
            throwsASRError([&] { client.feedBuffer(badRate); }, Code::audioConversionFailed))
            << rate;
    }
    EXPECT_TRUE(live->hasActiveSession());

    for (std::size_t at = 0; at < recording.frameCount(); at += 960)
        second.feed(testing::slice(recording, at, 960));
    EXPECT_EQ(second.finish(), testing::phrase);
    EXPECT_FALSE(live->hasActiveSession());
    EXPECT_EQ(second.finish(), "");
    EXPECT_EQ(client.stopStreaming(), "");
    EXPECT_TRUE(throwsASRError([&] { client.feedBuffer(own); }, Code::noActiveSession));
}

TEST(SpeechAudioConverter, OutputRoomIsTheScaledLengthPlus64) {
    const AudioFormat out{16000, 1, AudioSampleType::int16, true};
    EXPECT_EQ(SpeechAudioConverter::outputCapacity(float48k, 480, out), 224u);
    EXPECT_EQ(SpeechAudioConverter::outputCapacity({44100, 2}, 441, out), 224u);
    EXPECT_EQ(SpeechAudioConverter::outputCapacity({8000, 1}, 160, out), 384u);

    // Consecutive buffers convert as one signal: a tone split in 20 ms pieces comes out as
    // long as the whole, less the resampler's short delay.
    SpeechAudioConverter converter(float48k, out);
    std::size_t produced = 0;
    for (int piece = 0; piece < 50; ++piece) {
        AudioBuffer buffer;
        buffer.format = float48k;
        buffer.channels = {std::vector<float>(480)};
        for (std::size_t i = 0; i < 480; ++i)
            buffer.channels[0][i] = 0.5f * std::sin(0.05f * static_cast<float>(piece * 480 + i));
        const auto converted = converter.convert(buffer);
        EXPECT_LE(converted.frameCount(), 224u);
        EXPECT_EQ(converted.format, out);
        produced += converted.frameCount();
    }
    EXPECT_GT(produced, 7000u);
    EXPECT_LE(produced, 8000u);
}

// A session whose recognition fails ends its partial-results stream as well, so a reader is
// not left waiting; the stop then answers no text.
TEST_F(SystemSpeechTest, AFailingSessionEndsItsPartialResults) {
    struct Failing : SpeechAnalysis {
        std::vector<SphinxEvent> accept(std::span<const float>) override {
            throw std::runtime_error("decoder broke");
        }
        std::vector<SphinxEvent> finish() override { return {}; }
    };
    auto env = englishEnvironment();
    env.startAnalysis = [](const SphinxLanguagePack&) { return std::make_unique<Failing>(); };
    const auto client = std::make_shared<SystemTranscriptionClientLive>(env)->client();
    LogCapture log(LogCapture::Output::silenced);

    const auto session = client.startStreaming(Locale("en-US"), {});
    AudioBuffer buffer;
    buffer.format = session.audioFormat;
    buffer.channels = {std::vector<float>(320)};
    client.feedBuffer(buffer);
    EXPECT_EQ(session.partialResults->next(10s), std::nullopt);
    EXPECT_TRUE(session.partialResults->isFinished());
    EXPECT_EQ(client.stopStreaming(), "");
    EXPECT_TRUE(log.contains(LogLevel::error, "SystemASR", "Result collection failed: "));
}

// The first session loads its recogniser, which takes seconds on a busy machine: the start
// must not wait for it, and what the recording fed meanwhile, even a stop that came first, is
// still recognised.
TEST_F(SystemSpeechTest, ASessionStartsBeforeItsRecogniserHasLoaded) {
    struct Counting : SpeechAnalysis {
        std::vector<SphinxEvent> accept(std::span<const float> samples) override {
            return {{SphinxEvent::Kind::final, std::to_string(samples.size())}};
        }
        std::vector<SphinxEvent> finish() override { return {}; }
    };
    auto loaded = std::make_shared<std::promise<void>>();
    auto env = englishEnvironment();
    env.startAnalysis = [ready = loaded->get_future().share()](const SphinxLanguagePack&) {
        ready.wait();
        return std::make_unique<Counting>();
    };
    const auto client = std::make_shared<SystemTranscriptionClientLive>(env)->client();
    LogCapture log(LogCapture::Output::silenced);

    auto start =
        std::async(std::launch::async, [&] { return client.startStreaming(Locale("en-US"), {}); });
    // A start that does wait for the load is let go when the test ends, so a failure cannot hang.
    struct Release {
        std::shared_ptr<std::promise<void>> loaded;
        ~Release() {
            try {
                loaded->set_value();
            } catch (const std::future_error&) {
            }
        }
    } release{loaded};
    ASSERT_EQ(start.wait_for(10s), std::future_status::ready) << "the start waited for the load";
    const auto session = start.get();
    for (const std::size_t samples : {320u, 160u}) {
        AudioBuffer buffer;
        buffer.format = session.audioFormat;
        buffer.channels = {std::vector<float>(samples)};
        client.feedBuffer(buffer);
    }
    auto stop = std::async(std::launch::async, [&] { return client.stopStreaming(); });
    release.loaded->set_value();
    ASSERT_EQ(stop.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(stop.get(), "320 160");
}

// An abandoned dictation cancels its session: that returns at once, while the recogniser is
// still busy with a backlog, and what it still held is neither recognised nor handed to a stop.
TEST_F(SystemSpeechTest, ACancelledSessionEndsAtOnceWithoutItsText) {
    struct Busy : SpeechAnalysis {
        std::shared_future<void> free;
        std::vector<SphinxEvent> accept(std::span<const float> samples) override {
            free.wait();
            return {{SphinxEvent::Kind::final, std::to_string(samples.size())}};
        }
        std::vector<SphinxEvent> finish() override { return {{SphinxEvent::Kind::final, "end"}}; }
    };
    std::promise<void> free;
    auto env = englishEnvironment();
    env.startAnalysis = [busy = free.get_future().share()](const SphinxLanguagePack&) {
        auto analysis = std::make_unique<Busy>();
        analysis->free = busy;
        return analysis;
    };
    const auto client = std::make_shared<SystemTranscriptionClientLive>(env)->client();
    LogCapture log(LogCapture::Output::silenced);

    const auto session = client.startStreaming(Locale("en-US"), {});
    for (int backlog = 0; backlog < 50; ++backlog) {
        AudioBuffer buffer;
        buffer.format = session.audioFormat;
        buffer.channels = {std::vector<float>(320)};
        client.feedBuffer(buffer);
    }
    auto cancel = std::async(std::launch::async, [&] { client.cancelStreaming(); });
    const bool cancelledAtOnce = cancel.wait_for(10s) == std::future_status::ready;
    free.set_value();
    ASSERT_TRUE(cancelledAtOnce) << "the cancel waited for the recogniser";
    std::vector<std::string> partials;
    while (auto text = session.partialResults->next(10s)) {
        partials.push_back(*text);
    }
    EXPECT_TRUE(session.partialResults->isFinished());
    EXPECT_LE(partials.size(), 1u) << "the backlog was recognised after the cancel";
    EXPECT_EQ(client.stopStreaming(), "");
}

}  // namespace
}  // namespace dictova
