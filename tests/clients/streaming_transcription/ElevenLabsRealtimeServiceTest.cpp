/*
 * Runs the real ElevenLabsRealtimeService over a Qt WebSocket transport against a loopback server
 * and checks both ends of the conversation. On the server's side the tests compare handshakes and
 * whole text frames; on the client's side they read the service's event stream as one-line
 * descriptions. Messages arrive in order, so a test can finish its input with a marker message and
 * read up to the marker's event: whatever came before it has then been handled, including messages
 * that must yield nothing.
 */
#include <gtest/gtest.h>

#include <thread>

#include "RealtimeTestSupport.h"
#include "arch/TestClock.h"
#include "clients/streaming_transcription/ElevenLabsRealtimeService.h"
#include "core/log/LogCapture.h"
#include "platform/net/QtWebSocketTransport.h"
#include "support/LoopbackWebSocketServer.h"
#include "support/QtCoreApplication.h"

namespace dictova {
namespace {

using testing::LoopbackWebSocketServer;
using testing::WebSocketFrame;
using namespace std::chrono_literals;

// Compared as whole text, so the order of the members and the empty audio string count as much as
// the values.
constexpr const char* commitFrame =
    R"({"message_type":"input_audio_chunk","audio_base_64":"","commit":true,"sample_rate":48000})";

// The base64 text goes in unescaped, which works because its alphabet has no character that JSON
// must escape.
std::string audioFrame(const std::string& base64) {
    return R"({"message_type":"input_audio_chunk","audio_base_64":")" + base64 +
           R"(","commit":false,"sample_rate":48000})";
}

// The service's environment refers to `transport` and `base`, so the service is declared after
// them and released before them.
class ElevenLabsRealtimeTest : public ::testing::Test {
  protected:
    // Runs before the first fixture object is built, so the Qt application exists by the time the
    // transport member is constructed.
    static void SetUpTestSuite() { testing::ensureQtCoreApplication(); }

    // Also runs after tests that have already disconnected, so the service has to accept a second
    // disconnect.
    void TearDown() override { service->disconnect(); }

    // Returns once the server has seen the connection, so a following sendText has a peer. A
    // failed ASSERT here leaves this helper but not the test that called it.
    void connect(const std::string& model = "", std::optional<std::string> language = {}) {
        service->connect("el-key", model, language, "pcm_s16le");
        ASSERT_TRUE(server.waitForConnection());
    }

    // Hides the free function of the same name, hence the qualified call, and leaves its time-out
    // at the default.
    std::vector<std::string> eventsUntil(const std::string& last) {
        return dictova::eventsUntil(*service->events(), last);
    }

    LoopbackWebSocketServer server;
    QtWebSocketTransport transport;
    // A copy of the address that the service reads through its callback at connect time. A test
    // can therefore change it after the service has been built.
    std::string base = server.baseURL();
    std::shared_ptr<ElevenLabsRealtimeService> service =
        std::make_shared<ElevenLabsRealtimeService>(RealtimeServiceEnvironment{
            transport.opener(), [this] { return base; }, std::make_shared<TestClock>()});
};

// The cases share one server and its handshakes pile up, so case i is found at index i.
TEST_F(ElevenLabsRealtimeTest, OpensTheSessionWithTheKeyHeaderAndQueryItemsInOrder) {
    // The expected values differ from the given ones where a default applies: an empty model
    // becomes scribe_v2, and an empty language counts as no language.
    struct Case {
        std::string model;
        std::optional<std::string> language;
        std::string expectedModel;
        std::optional<std::string> expectedLanguage;
    };
    const std::vector<Case> cases = {
        {"", std::nullopt, "scribe_v2", std::nullopt},
        {"scribe_v1", "deu", "scribe_v1", "deu"},
        {"scribe_v2", "", "scribe_v2", std::nullopt},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        auto one = std::make_shared<ElevenLabsRealtimeService>(RealtimeServiceEnvironment{
            transport.opener(), [this] { return base; }, std::make_shared<TestClock>()});
        EXPECT_FALSE(one->isConnected());
        // The last argument is the audio format. The query still has to say pcm_48000, so the
        // value given here must not reach it.
        one->connect("el-key", c.model, c.language, "ignored");
        // True as soon as connect returns, even if the handshake is still under way.
        EXPECT_TRUE(one->isConnected());
        one->sendAudio("", true);  // waits for the handshake
        one->disconnect();
        EXPECT_FALSE(one->isConnected());

        const auto handshakes = server.handshakes();
        // The index below depends on this count, so a mismatch ends the test here.
        ASSERT_EQ(handshakes.size(), i + 1);
        const auto& handshake = handshakes[i];
        EXPECT_EQ(handshake.path, "/v1/speech-to-text/realtime");
        EXPECT_EQ(handshake.header("xi-api-key"), "el-key");
        // A list of pairs rather than a map, so the comparison also fixes the order of the query
        // items.
        std::vector<std::pair<std::string, std::string>> expected = {
            {"model_id", c.expectedModel},
            {"audio_format", "pcm_48000"},
            {"commit_strategy", "vad"},
            {"vad_threshold", "0.6"},
            {"vad_silence_threshold_secs", "2.0"},
            {"min_speech_duration_ms", "250"},
            {"min_silence_duration_ms", "300"},
        };
        // The language comes last, and without one the item is missing altogether rather than sent
        // empty.
        if (c.expectedLanguage) {
            expected.emplace_back("language_code", *c.expectedLanguage);
        }
        EXPECT_EQ(handshake.query, expected) << "case " << i;
    }
}

// Exactly three frames must arrive from five sends, which shows that the two made before the
// connect were dropped and not queued for later.
TEST_F(ElevenLabsRealtimeTest, SendsExactAudioAndCommitFrames) {
    service->sendAudio("\x01\x02", false);  // no socket yet: nothing, no failure
    service->sendAudio("", true);
    connect();
    service->sendAudio("", true);  // a commit before any audio is still sent
    // The explicit length keeps the final zero byte, which a plain C string would lose. The four
    // bytes 01 02 03 00 encode as AQID for the first three and AA== for the last.
    service->sendAudio(std::string("\x01\x02\x03\x00", 4), false);
    service->sendAudio("", true);
    ASSERT_TRUE(server.waitForFrames(3));
    EXPECT_EQ(server.textFrames(),
              (std::vector<std::string>{commitFrame, audioFrame("AQIDAA=="), commitFrame}));
}

// The messages go out back to back and the events are compared as one list, so an event from a
// message that should be silent would show up as an extra entry.
TEST_F(ElevenLabsRealtimeTest, MapsVendorMessagesToEvents) {
    struct Case {
        std::string message;
        std::vector<std::string> events;  // what the message yields, in order
    };
    // A member of the wrong type is treated like a missing one: session_id 7 gives "unknown", and
    // error 42 gives the default text for rate_limited. Codes without a kind of their own, such as
    // input_error, become serverError.
    const std::vector<Case> cases = {
        {R"({"message_type":"session_started","session_id":"s-1"})", {"started:s-1"}},
        {R"({"message_type":"session_started","session_id":7})", {"started:unknown"}},
        {R"({"message_type":"partial_transcript","text":""})", {}},
        {R"({"message_type":"partial_transcript","text":"hel"})", {"partial:hel"}},
        {R"({"message_type":"committed_transcript","text":"hello"})", {"committed:hello"}},
        {R"({"message_type":"committed_transcript_with_timestamps","text":"again","words":[]})",
         {"committed:again"}},
        {R"({"message_type":"committed_transcript"})", {}},
        {R"({"message_type":"auth_error"})", {"error:authError:Authentication failed"}},
        {R"({"message_type":"auth_error","error":"bad key"})", {"error:authError:bad key"}},
        {R"({"message_type":"quota_exceeded"})", {"error:quotaExceeded:Quota exceeded"}},
        {R"({"message_type":"rate_limited","error":42})", {"error:rateLimited:Rate limited"}},
        {R"({"message_type":"input_error","error":"bad audio"})", {"error:serverError:bad audio"}},
        {R"({"message_type":"insufficient_audio_activity"})",
         {"error:serverError:insufficient_audio_activity"}},
        {R"({"message_type":"something_new"})", {}},
        {R"(not json)", {}},
        {R"(["message_type"])", {}},
        {R"({"text":"no type"})", {}},
    };
    connect();
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        server.sendText(c.message);
        expected.insert(expected.end(), c.events.begin(), c.events.end());
    }
    // A binary frame is read as text when it is UTF-8, and skipped when it is not.
    server.sendBinary(R"({"message_type":"partial_transcript","text":"binary"})");
    // The byte ff cannot occur in UTF-8, so this frame has no reading as text.
    server.sendBinary("\xff\xfe{");
    expected.push_back("partial:binary");
    // The marker. No case above uses the session id "end", so reading cannot stop early.
    server.sendText(R"({"message_type":"session_started","session_id":"end"})");
    expected.push_back("started:end");

    EXPECT_EQ(eventsUntil("started:end"), expected);
}

TEST_F(ElevenLabsRealtimeTest, LogsCommittedTextOnlyAsPrivate) {
    // Set up before the connect, so that lines logged while connecting are captured too and the
    // key check at the end covers them.
    LogCapture capture(LogCapture::Output::silenced);
    // With private logging off, a private value is written as <private>, which is the text looked
    // for below.
    ScopedPrivateLogging off(false);
    connect();
    server.sendText(R"({"message_type":"committed_transcript","text":"my secret words"})");
    server.sendText(R"({"message_type":"future_event"})");
    server.sendText("{broken");
    server.sendText(R"({"message_type":"session_started","session_id":"end"})");
    // The returned list is not needed. Reading up to the marker makes sure that the three messages
    // before it have been handled before the log is examined.
    eventsUntil("started:end");
    EXPECT_TRUE(capture.contains("[ElevenLabs] Committed transcript: <private>"));
    EXPECT_FALSE(capture.contains("my secret words"));
    EXPECT_TRUE(capture.contains("[ElevenLabs] Unhandled event: future_event"));
    EXPECT_TRUE(capture.contains(LogLevel::error, "Transcription",
                                 "[ElevenLabs] Unrecognized message: {broken"));
    EXPECT_FALSE(capture.contains("el-key"));
}

// Holding the handshake keeps the sends in flight, so the pending count can be filled to its limit
// and watched there.
TEST_F(ElevenLabsRealtimeTest, DropsAudioBeyondFiftyChunksInFlight) {
    server.holdHandshakes(true);  // every send waits for the handshake meanwhile
    service->connect("el-key", "", std::nullopt, "pcm_s16le");
    std::vector<std::jthread> senders;
    for (int i = 0; i < ElevenLabsRealtimeService::maxPendingChunks; ++i) {
        // A send blocks until the handshake is done, so each one needs a thread of its own.
        senders.emplace_back([this] { service->sendAudio("a", false); });
    }
    // The threads reach the service at their own pace, so the count is polled in real time. The
    // deadline stops the polling if 50 is never reached.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (service->pendingChunks() < 50 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_EQ(service->pendingChunks(), 50);
    // Made on the test's own thread: if this chunk were accepted, the call would wait for a
    // handshake that is still held back.
    service->sendAudio("51", false);  // returns at once: dropped
    EXPECT_EQ(service->pendingChunks(), 50);

    server.holdHandshakes(false);
    // Destroying a jthread joins it, so after this line the 50 sends have returned and the pending
    // count must be back at zero.
    senders.clear();
    EXPECT_EQ(service->pendingChunks(), 0);
    service->sendAudio("52", false);  // room again
    ASSERT_TRUE(server.waitForFrames(51));
    const auto texts = server.textFrames();
    // "a" encodes as YQ==, "51" as NTE= and "52" as NTI=. The 50 held chunks and the later "52"
    // make the 51 frames waited for, and "51" must not be among them.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), audioFrame("YQ==")), 50);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), audioFrame("NTE=")), 0);
    EXPECT_EQ(texts.back(), audioFrame("NTI="));
}

TEST_F(ElevenLabsRealtimeTest, AServerCloseReportsTheFailureThenTheDisconnect) {
    connect();
    // The close code set here has to come back in the error's message, and the error has to come
    // before the disconnect event.
    server.closeConnection(1011);
    EXPECT_EQ(eventsUntil("disconnected"),
              (std::vector<std::string>{
                  "error:connectionFailed:The server closed the connection (code 1011)",
                  "disconnected"}));
    EXPECT_TRUE(service->isConnected());  // until the client disconnects
}

TEST_F(ElevenLabsRealtimeTest, DisconnectDuringAReceiveClosesNormallyWithoutAnEvent) {
    connect();
    // Leaves one text frame at the server, the count that must still stand after the late send at
    // the end.
    service->sendAudio("", true);
    service->disconnect();
    EXPECT_FALSE(service->isConnected());
    // Silence can be shown by waiting alone, so this takes the full 300 ms when the test passes.
    EXPECT_FALSE(service->events()->next(300ms).has_value());
    ASSERT_TRUE(server.waitForFrames(WebSocketFrame::Kind::close, 1));
    // 1000 is the WebSocket code for a normal closure.
    EXPECT_EQ(server.frames().back().closeCode, 1000);
    service->sendAudio("late", false);  // without a socket: nothing
    EXPECT_EQ(server.textFrames().size(), 1u);
}

// Three ways to be unusable: an empty address, a scheme that is not a WebSocket's, and a WebSocket
// scheme without a host.
TEST_F(ElevenLabsRealtimeTest, AnAddressThatIsNoWebSocketFailsTheConnect) {
    for (const std::string bad : {"", "https://api.elevenlabs.io", "wss://"}) {
        // The service reads `base` when it connects, so one service can try the addresses in turn.
        base = bad;
        try {
            service->connect("el-key", "", std::nullopt, "pcm_s16le");
            ADD_FAILURE() << "connected to '" << bad << "'";
        } catch (const RealtimeASRError& error) {
            EXPECT_EQ(error.kind(), RealtimeASRError::Kind::connectionFailed);
            EXPECT_STREQ(error.what(), "Connection failed: Invalid URL");
        }
        // A refused address leaves no connection behind, whereas after a server's close the
        // service stays connected until the client disconnects.
        EXPECT_FALSE(service->isConnected());
    }
}

}  // namespace
}  // namespace dictova
