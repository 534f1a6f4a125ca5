/*
 * Checks the client that keeps one streaming session at a time: it chooses a service by vendor,
 * leaves out silence, converts audio to the vendor's rate and passes it on. The fixture hands the
 * client a factory whose services merely record their calls, so the tests can see which session
 * received what. A session's event stream doubles as its identity when buffers and commits are
 * sent. The last two tests replace the recorders with the real services and a loopback WebSocket
 * server, and run through the client's record of operations.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <numbers>

#include "RealtimeTestSupport.h"
#include "arch/TestClock.h"
#include "clients/streaming_transcription/StreamingTranscriptionClientLive.h"
#include "core/log/LogCapture.h"
#include "platform/net/QtWebSocketTransport.h"
#include "support/LoopbackWebSocketServer.h"
#include "support/QtCoreApplication.h"

namespace dictova {
namespace {

using namespace std::chrono_literals;

// A service that records what the client asks of it.
class RecordingService final : public RealtimeASRProvider {
  public:
    // The arguments of one connect call, kept as received.
    struct Connect {
        std::string apiKey;
        std::string model;
        std::optional<std::string> languageCode;
        std::string audioFormat;
    };

    void connect(const std::string& apiKey, const std::string& model,
                 const std::optional<std::string>& languageCode,
                 const std::string& audioFormat) override {
        // Recorded before the failure below, so a connect that throws is listed too.
        connects.push_back({apiKey, model, languageCode, audioFormat});
        // Set before the throw, so a service whose connect failed still reports itself connected
        // until it is disconnected. The test of a failed connect relies on this.
        connected = true;
        if (failConnect) {
            throw RealtimeASRError::authError("rejected");
        }
    }
    void sendAudio(std::string_view audio, bool commit) override {
        // A commit is counted and its audio ignored, so `chunks` holds just the audio sent without
        // one.
        if (commit) {
            ++commits;
        } else {
            chunks.emplace_back(audio);
        }
    }
    void disconnect() override {
        // Counted rather than flagged, so a test can tell one disconnect from two.
        ++disconnects;
        connected = false;
    }
    std::shared_ptr<AsyncStream<RealtimeASREvent>> events() const override { return stream; }
    bool isConnected() const override { return connected; }

    bool failConnect = false;
    bool connected = false;
    std::vector<Connect> connects;
    std::vector<std::string> chunks;
    int commits = 0;
    int disconnects = 0;
    // Made anew for each service, so the pointer can also name the session in calls that take one.
    std::shared_ptr<AsyncStream<RealtimeASREvent>> stream =
        std::make_shared<AsyncStream<RealtimeASREvent>>();
};

// Makes the same level in every channel. The rate is not checked, which lets a test pass 0 as an
// unusable format.
AudioBuffer constantBuffer(double rate, float level, std::size_t frames,
                           std::uint32_t channels = 1) {
    AudioBuffer buffer;
    buffer.format.sampleRate = rate;
    buffer.format.channelCount = channels;
    // Channels are stored apart from each other, one list of samples per channel, not interleaved.
    buffer.channels.assign(channels, std::vector<float>(frames, level));
    return buffer;
}

// 16-bit little-endian samples back to numbers.
std::vector<int> samplesOf(const std::string& bytes) {
    std::vector<int> samples;
    // Stops before an odd last byte, which would be half a sample.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        // The bytes are made unsigned first, so a low byte of 80 or more does not spread its sign
        // into the high one. The bytes 00 80 give 0x8000, which the 16-bit cast turns into -32768.
        samples.push_back(static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                                    static_cast<std::uint8_t>(bytes[i + 1]) << 8));
    }
    return samples;
}

// Needs at least one sample: an empty list divides zero by zero.
double rmsOf(const std::vector<int>& samples) {
    double sum = 0;
    for (const int s : samples)
        sum += static_cast<double>(s) * s;
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

class StreamingTranscriptionClientTest : public ::testing::Test {
  protected:
    // Returns the recorder that the factory made during the call. When the start throws, the
    // exception passes through and the recorder can be reached through `made` instead.
    std::shared_ptr<RecordingService> startSession(CloudTranscriptionVendor vendor,
                                                   std::optional<std::string> language = {}) {
        live.startSession(vendor, "key-1", "model-1", language);
        return made.back().second;
    }

    // The factory below writes to this list, so it is declared before `live` and outlives it. It
    // also keeps the services of ended sessions for later checks.
    std::vector<std::pair<CloudTranscriptionVendor, std::shared_ptr<RecordingService>>> made;
    // Read when the service is made, so it has to be set before the session is started.
    bool failNextConnect = false;
    // Accepts any vendor, so a refusal seen in these tests comes from the client and not from the
    // factory.
    StreamingTranscriptionClientLive live{[this](CloudTranscriptionVendor vendor) {
        auto service = std::make_shared<RecordingService>();
        service->failConnect = failNextConnect;
        made.emplace_back(vendor, service);
        return service;
    }};
};

// The refused vendors matter as much as the accepted ones: the client must turn them away with the
// vendor's name in the message and without a session left open.
TEST_F(StreamingTranscriptionClientTest, ChoosesTheServiceAndRateByVendor) {
    struct Case {
        CloudTranscriptionVendor vendor;
        std::optional<double> rate;  // none: refused
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {CloudTranscriptionVendor::elevenlabs, 48000, ""},
        {CloudTranscriptionVendor::mistral, 16000, ""},
        {CloudTranscriptionVendor::openai, std::nullopt,
         "Server error: Vendor OpenAI does not support streaming"},
        {CloudTranscriptionVendor::groq, std::nullopt,
         "Server error: Vendor Groq does not support streaming"},
    };
    for (const auto& c : cases) {
        // Each start closes the session before it, also when the vendor is then refused.
        startSession(CloudTranscriptionVendor::elevenlabs);
        // The service of the session just started, which the next start has to close whether it
        // succeeds or not.
        const auto previous = made.back().second;
        const std::size_t before = made.size();
        if (c.rate) {
            const auto service = startSession(c.vendor);
            EXPECT_EQ(made.back().first, c.vendor);
            EXPECT_EQ(live.targetSampleRate(), *c.rate);
            EXPECT_EQ(service->connects.at(0).audioFormat, "pcm_s16le");
            EXPECT_TRUE(live.isConnected());
        } else {
            try {
                live.startSession(c.vendor, "key-1", "model-1", std::nullopt);
                ADD_FAILURE() << "started a session for " << rawValue(c.vendor);
            } catch (const RealtimeASRError& error) {
                EXPECT_EQ(error.kind(), RealtimeASRError::Kind::serverError);
                EXPECT_EQ(error.what(), c.refusal);
            }
            // No service was made, so the refusal came before the factory was asked.
            EXPECT_EQ(made.size(), before);
            EXPECT_FALSE(live.isConnected());
        }
        // Exactly once: the replaced session is neither left open nor closed twice.
        EXPECT_EQ(previous->disconnects, 1);
    }
}

TEST_F(StreamingTranscriptionClientTest, PassesKeyModelAndTheVendorsLanguageCode) {
    auto service = startSession(CloudTranscriptionVendor::elevenlabs, "de");
    const auto& connect = service->connects.at(0);
    EXPECT_EQ(connect.apiKey, "key-1");
    EXPECT_EQ(connect.model, "model-1");
    // The expected code comes from the same vendor table rather than being written out, so this
    // checks that the mapping is applied and not what it maps to.
    EXPECT_EQ(connect.languageCode,
              CloudTranscriptionVendors::languageCode(CloudTranscriptionVendor::elevenlabs, "de"));
    service = startSession(CloudTranscriptionVendor::mistral, std::nullopt);
    EXPECT_EQ(service->connects.at(0).languageCode, std::nullopt);
}

TEST_F(StreamingTranscriptionClientTest, LeavesOutBuffersQuieterThanTheSilenceThreshold) {
    struct Case {
        float level;
        bool sent;
    };
    // The threshold itself still counts as sound, and the nearest float below it does not. The
    // sign plays no part, so -0.001 is sent as well. Three of the five buffers get through.
    const std::vector<Case> cases = {
        {0.001f, true}, {-0.001f, true}, {std::nextafter(0.001f, 0.0f), false},
        {0.0f, false},  {0.5f, true},
    };
    auto service = startSession(CloudTranscriptionVendor::elevenlabs);
    long expectedSent = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Only channel 0 counts: a loud second channel does not open the gate.
        AudioBuffer buffer = constantBuffer(48000, cases[i].level, 480, 2);
        buffer.channels[1].assign(480, 0.9f);
        buffer.channels[0].assign(480, cases[i].level);
        live.sendAudioBuffer(buffer);
        expectedSent += cases[i].sent ? 1 : 0;
        // The buffer count rises for silent buffers too, while the sent count rises just for those
        // passed on.
        EXPECT_EQ(live.bufferCount(), static_cast<long>(i + 1));
        EXPECT_EQ(live.sentCount(), expectedSent) << "level " << cases[i].level;
    }
    ASSERT_EQ(service->chunks.size(), 3u);
    // 480 frames of two bytes each make 960; with both channels kept it would be 1920.
    EXPECT_EQ(service->chunks[0].size(), 960u);  // 480 mono 16-bit frames at 48 kHz
}

// The sine is on channel 0, the one the silence check looks at, so the silent right channel does
// not hold the buffers back.
TEST_F(StreamingTranscriptionClientTest, Converts48kHzStereoTo16kHzMono16Bit) {
    auto service = startSession(CloudTranscriptionVendor::mistral);
    // 1 kHz at half scale on the left, silence on the right: the mono mix is at quarter scale.
    constexpr std::size_t frames = 4800;  // 100 ms
    constexpr int buffers = 10;
    for (int b = 0; b < buffers; ++b) {
        AudioBuffer buffer = constantBuffer(48000, 0, frames, 2);
        for (std::size_t i = 0; i < frames; ++i) {
            // The time runs on from buffer to buffer, so the sine has no jump at the joins. Ten
            // buffers of 4800 frames make one second.
            const double t = static_cast<double>(b * frames + i) / 48000.0;
            buffer.channels[0][i] =
                static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 1000 * t));
        }
        live.sendAudioBuffer(buffer);
    }
    ASSERT_EQ(service->chunks.size(), static_cast<std::size_t>(buffers));
    std::vector<int> samples;
    for (const auto& chunk : service->chunks) {
        const auto more = samplesOf(chunk);
        samples.insert(samples.end(), more.begin(), more.end());
    }
    // One second in gives a second out, less what the resampler still holds (it hands out
    // whole blocks, so a buffer may carry a little more or less than its own 100 ms).
    EXPECT_LE(samples.size(), 16000u);
    // Up to 800 samples, 50 ms at 16 kHz, may still be inside the resampler when the last buffer
    // has been sent.
    EXPECT_GE(samples.size(), 16000u - 800);
    // Leaves out the first 50 ms, where the resampler is still settling and would distort the
    // level.
    const std::vector<int> settled(samples.begin() + 800, samples.end());
    // The root mean square of a sine is its peak divided by the square root of two: 0.25 of 32767
    // is about 8192, which gives about 5792. The tolerance of 150 is under 3 percent of that.
    EXPECT_NEAR(rmsOf(settled), 0.25 / std::sqrt(2.0) * 32767, 150);
}

// Two buffers come in each format, so the log can tell a converter kept while the format stays the
// same from one built for every buffer.
TEST_F(StreamingTranscriptionClientTest, BuildsANewConverterWhenTheInputFormatChanges) {
    LogCapture capture(LogCapture::Output::silenced);
    auto service = startSession(CloudTranscriptionVendor::mistral);
    live.sendAudioBuffer(constantBuffer(48000, 0.2f, 4800));
    live.sendAudioBuffer(constantBuffer(48000, 0.2f, 4800));
    // 4410 frames at 44100 Hz last 100 ms, just like the 4800 frames at 48000 Hz before them.
    live.sendAudioBuffer(constantBuffer(44100, 0.2f, 4410));
    live.sendAudioBuffer(constantBuffer(44100, 0.2f, 4410));
    // Four buffers, two converters: the second buffer of each format used the one already there.
    EXPECT_EQ(capture.count("[Streaming] Audio converter: "), 2u);
    EXPECT_TRUE(
        capture.contains("[Streaming] Audio converter: 48000.000000Hz → 16000.000000Hz Int16"));
    EXPECT_TRUE(
        capture.contains("[Streaming] Audio converter: 44100.000000Hz → 16000.000000Hz Int16"));
    ASSERT_EQ(service->chunks.size(), 4u);
    // A format no resampler takes is dropped, and the session goes on.
    live.sendAudioBuffer(constantBuffer(0, 0.2f, 10));
    EXPECT_TRUE(capture.contains("[Streaming] Failed to create audio converter from 0.000000Hz"));
    live.sendAudioBuffer(constantBuffer(44100, 0.2f, 4410));
    // One more than before: the unusable buffer added no chunk, and the good one after it did.
    EXPECT_EQ(service->chunks.size(), 5u);
}

TEST_F(StreamingTranscriptionClientTest, CountsRestartWithEverySession) {
    LogCapture capture(LogCapture::Output::silenced);
    auto first = startSession(CloudTranscriptionVendor::elevenlabs);
    live.sendAudioBuffer(constantBuffer(48000, 0.1f, 480));
    // The silent buffer makes the two counts differ, so the log line below can show that they are
    // not mixed up.
    live.sendAudioBuffer(constantBuffer(48000, 0.0f, 480));
    live.sendAudioBuffer(constantBuffer(48000, 0.1f, 480));
    live.commit();
    EXPECT_EQ(first->commits, 1);

    auto second = startSession(CloudTranscriptionVendor::elevenlabs);
    // Starting the second session closes the first, and the closing line reports the first one's
    // counts before they are reset.
    EXPECT_TRUE(capture.contains("[Streaming] Disconnecting: received 3 buffers, sent 2 chunks"));
    EXPECT_EQ(first->disconnects, 1);
    EXPECT_EQ(live.bufferCount(), 0);
    EXPECT_EQ(live.sentCount(), 0);
    live.sendAudioBuffer(constantBuffer(48000, 0.1f, 480));
    EXPECT_EQ(live.bufferCount(), 1);
    // The first service still holds its two chunks, and the new buffer went to the second service
    // alone.
    EXPECT_EQ(first->chunks.size(), 2u);
    EXPECT_EQ(second->chunks.size(), 1u);
}

// The last buffers of a dictation can still be on their way when the next dictation's session
// starts: they go nowhere rather than into the new dictation's text.
TEST_F(StreamingTranscriptionClientTest, ABufferGoesOnlyToTheSessionItWasSentFor) {
    LogCapture capture(LogCapture::Output::silenced);
    auto first = startSession(CloudTranscriptionVendor::elevenlabs);
    // The stream names the session that the buffer belongs to. It is the current one here, so the
    // buffer is sent.
    live.sendAudioBuffer(constantBuffer(48000, 0.1f, 480), first->stream);
    auto second = startSession(CloudTranscriptionVendor::elevenlabs);
    // The same stream once more, but its session has been replaced by now.
    live.sendAudioBuffer(constantBuffer(48000, 0.1f, 480), first->stream);
    live.commit(first->stream);
    EXPECT_TRUE(second->chunks.empty());
    EXPECT_EQ(second->commits, 0);
    // The late buffer is not counted either, so the new session's figures cover just its own
    // audio.
    EXPECT_EQ(live.bufferCount(), 0);
    // The one sent while the first session was current; the late buffer does not reach its old
    // service either.
    EXPECT_EQ(first->chunks.size(), 1u);
    EXPECT_TRUE(capture.contains("[Streaming] sendAudioBuffer: buffer of an ended session"));

    live.sendAudioBuffer(constantBuffer(48000, 0.1f, 480), second->stream);
    EXPECT_EQ(second->chunks.size(), 1u);
    EXPECT_EQ(live.bufferCount(), 1);
}

// The three calls have to return normally without a session. The dropped buffer is logged as an
// error and left out of the count.
TEST_F(StreamingTranscriptionClientTest, DoesNothingWithoutASession) {
    LogCapture capture(LogCapture::Output::silenced);
    live.sendAudioBuffer(constantBuffer(48000, 0.1f, 480));
    live.commit();
    live.disconnect();
    EXPECT_FALSE(live.isConnected());
    EXPECT_EQ(live.bufferCount(), 0);
    EXPECT_TRUE(
        capture.contains(LogLevel::error, "Transcription",
                         "[Streaming] sendAudioBuffer: no active service, dropping buffer"));
    // No call may start a service by itself; that is left to startSession.
    EXPECT_TRUE(made.empty());
}

TEST_F(StreamingTranscriptionClientTest, AFailedConnectIsRethrownAndTheServiceKeptUntilDisconnect) {
    // Set before the start, because the factory copies it into the service it makes.
    failNextConnect = true;
    try {
        live.startSession(CloudTranscriptionVendor::mistral, "key-1", "m", std::nullopt);
        ADD_FAILURE() << "connect failure swallowed";
    } catch (const RealtimeASRError& error) {
        // The service threw "rejected"; the prefix belongs to the error kind.
        EXPECT_STREQ(error.what(), "Auth error: rejected");
    }
    EXPECT_TRUE(live.isConnected());  // answered by the failed service
    live.disconnect();
    EXPECT_FALSE(live.isConnected());
    // One disconnect in all: the failed start did not already make one of its own.
    EXPECT_EQ(made.back().second->disconnects, 1);
}

// The whole road: the record's operations, the real Mistral service and a WebSocket to the
// loopback vendor.
TEST(StreamingTranscriptionClientLiveServices, StreamsMicrophoneAudioToTheVendor) {
    // Comes before the server and the transport, which need the Qt application.
    testing::ensureQtCoreApplication();
    testing::LoopbackWebSocketServer server;
    // Queued before the start, because the service's connect blocks until the session is
    // confirmed.
    server.greet({R"({"type":"session.created","session_id":"live"})"});
    QtWebSocketTransport transport;
    // One environment serves both vendors' services. Its address callback refers to the local
    // server, which is declared earlier and so outlives the client.
    const RealtimeServiceEnvironment environment{
        transport.opener(), [&] { return server.baseURL(); }, std::make_shared<TestClock>()};
    const auto client =
        StreamingTranscriptionClientLive::client(std::make_shared<StreamingTranscriptionClientLive>(
            StreamingTranscriptionClientLive::services(environment, environment)));

    // The empty model leaves the choice to the service, and the empty last argument is a stop
    // token that can never be triggered.
    const auto events =
        client.startSession(CloudTranscriptionVendor::mistral, "mi-key", "", std::string("en"), {});
    EXPECT_TRUE(client.isConnected());
    // 1600 samples of 16 bits make 3200 bytes, which fit in one piece of 4096. That is why three
    // frames are expected: session.update, one audio piece and the end message.
    client.sendAudioBuffer(constantBuffer(16000, 0.25f, 1600), events);
    client.commit(events);
    ASSERT_TRUE(server.waitForFrames(3));
    server.sendText(R"({"type":"transcription.done","result":{"text":"hello"}})");
    EXPECT_EQ(eventsUntil(*events, "committed:hello"),
              (std::vector<std::string>{"started:live", "committed:hello"}));
    // Names the session by its stream, as the buffer and the commit did.
    client.disconnect(events);
    EXPECT_FALSE(client.isConnected());

    const auto texts = server.textFrames();
    ASSERT_EQ(texts.size(), 3u);
    // The audio has to lie between the session's set-up and the end message, so its place in the
    // list is checked as well.
    EXPECT_NE(texts[1].find("input_audio.append"), std::string::npos);
    EXPECT_EQ(texts[2], R"({"type":"input_audio.end"})");
    EXPECT_EQ(server.handshakes().at(0).header("Authorization"), "Bearer mi-key");
}

// A service that never answers the handshake: cancelling the start ends its wait at once, long
// before the connect's own time-out, and leaves no session behind.
TEST(StreamingTranscriptionClientLiveServices, ACancelledStartEndsAConnectNobodyAnswers) {
    testing::ensureQtCoreApplication();
    LogCapture capture(LogCapture::Output::silenced);
    testing::LoopbackWebSocketServer server;
    // The socket is accepted but its handshake is not answered, so session.created cannot arrive
    // and the connect has to wait.
    server.holdHandshakes(true);
    QtWebSocketTransport transport;
    auto clock = std::make_shared<TestClock>();
    const RealtimeServiceEnvironment environment{transport.opener(),
                                                 [&] { return server.baseURL(); }, clock};
    const auto client =
        StreamingTranscriptionClientLive::client(std::make_shared<StreamingTranscriptionClientLive>(
            StreamingTranscriptionClientLive::services(environment, environment)));

    std::stop_source cancel;
    // The start blocks, so it runs on a second thread and this one stays free to cancel it.
    auto start = std::async(std::launch::async, [&] {
        client.startSession(CloudTranscriptionVendor::mistral, "mi-key", "", std::nullopt,
                            cancel.get_token());
    });
    // A sleeper on the clock means that the connect has begun its timed wait, so the cancel below
    // falls into that wait and not before it.
    ASSERT_TRUE(clock->waitForSleepers(1, 10s)) << "the connect never waited for the service";
    cancel.request_stop();
    // Kept in a variable instead of being asserted here, so that the clock is still moved on when
    // the cancel fails.
    const bool ended = start.wait_for(5s) == std::future_status::ready;
    // Without the cancel only the time-out ends the wait; let it, so the test ends either way.
    clock->advance(1min);
    EXPECT_TRUE(ended) << "the cancel did not end the connect";
    // Rethrows what the start threw on its thread: a cancelled start ends with an error and does
    // not return a stream.
    EXPECT_THROW(start.get(), RealtimeASRError);
    // Unlike a connect that the service rejects, a cancelled one is cleared away without a call to
    // disconnect.
    EXPECT_FALSE(client.isConnected());
}

}  // namespace
}  // namespace dictova
