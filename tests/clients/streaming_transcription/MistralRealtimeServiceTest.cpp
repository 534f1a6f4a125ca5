/*
 * Runs the real MistralRealtimeService over a Qt WebSocket transport against a loopback server,
 * with a clock that the tests move by hand. Connecting blocks until the server sends
 * session.created; the service then sends session.update, and audio follows. The greeting is also
 * an event, so the event lists of connected tests open with "started:sess-9". The connect's
 * time-out and the pings run on the test clock, so a test waits until the service is sleeping on
 * it before moving the time forward.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <future>

#include "RealtimeTestSupport.h"
#include "arch/TestClock.h"
#include "clients/streaming_transcription/MistralRealtimeService.h"
#include "platform/net/QtWebSocketTransport.h"
#include "support/LoopbackWebSocketServer.h"
#include "support/QtCoreApplication.h"

namespace dictova {
namespace {

using testing::LoopbackWebSocketServer;
using testing::WebSocketFrame;
using namespace std::chrono_literals;

// The id comes back as the event "started:sess-9".
constexpr const char* sessionCreated = R"({"type":"session.created","session_id":"sess-9"})";
// Compared as whole text, so the order of the members counts.
constexpr const char* sessionUpdate =
    R"({"type":"session.update","session":{"audio_format":{"encoding":"pcm_s16le","sample_rate":16000}}})";

// The service's environment uses `server`, `transport` and `clock`, so the service is declared
// last and released first.
class MistralRealtimeTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { testing::ensureQtCoreApplication(); }

    void TearDown() override { service->disconnect(); }

    // Connects against a server that confirms the session at once.
    void connect(const std::string& model = "") {
        // Has to come before the connect, which blocks this thread until the session is confirmed.
        server.greet({sessionCreated});
        service->connect("mi-key", model, "de", "pcm_s16le");
    }

    std::vector<std::string> eventsUntil(const std::string& last) {
        return dictova::eventsUntil(*service->events(), last);
    }

    LoopbackWebSocketServer server;
    QtWebSocketTransport transport;
    // Shared with the service: the test moves the time that the service sleeps on.
    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>();
    std::shared_ptr<MistralRealtimeService> service = std::make_shared<MistralRealtimeService>(
        RealtimeServiceEnvironment{transport.opener(), [this] { return server.baseURL(); }, clock});
};

TEST_F(MistralRealtimeTest, ConnectWaitsForTheSessionThenAnnouncesTheFormat) {
    connect();
    EXPECT_TRUE(service->isConnected());
    // The connect waits for session.created without swallowing it; the event still reaches the
    // stream.
    EXPECT_EQ(eventsUntil("started:sess-9"), std::vector<std::string>{"started:sess-9"});
    ASSERT_TRUE(server.waitForFrames(1));
    EXPECT_EQ(server.textFrames().front(), sessionUpdate);

    const auto handshake = server.handshakes().at(0);
    EXPECT_EQ(handshake.path, "/v1/audio/transcriptions/realtime");
    // The empty model is replaced by a default, and the language "de" given by the fixture does
    // not appear, because the model is the whole query.
    EXPECT_EQ(handshake.query, (std::vector<std::pair<std::string, std::string>>{
                                   {"model", "voxtral-mini-transcribe-realtime-2602"}}));
    EXPECT_EQ(handshake.header("Authorization"), "Bearer mi-key");
}

TEST_F(MistralRealtimeTest, ConnectTimesOutAfterTenSecondsWithoutSessionCreated) {
    // The connect blocks until its time-out, so it runs on a second thread while this one plays
    // the server and moves the clock.
    auto connecting = std::async(std::launch::async, [this] {
        service->connect("mi-key", "voxtral-x", std::nullopt, "pcm_s16le");
    });
    ASSERT_TRUE(server.waitForConnection());
    // A vendor error before the session does not end the wait; it is an event.
    server.sendText(R"({"type":"error","error":{"message":"no","code":"invalid_api_key"}})");
    // The event arrives while the connect is still waiting, so messages are already being read
    // before the session exists.
    EXPECT_EQ(eventsUntil("error:authError:no"), std::vector<std::string>{"error:authError:no"});
    // The time-out has to be sleeping on the clock before the time moves, or the seconds below
    // would not count towards it.
    ASSERT_TRUE(clock->waitForSleepers(1, 5s));
    // Nine of the ten seconds. The 200 ms of real time that follow give a connect that ends too
    // early the chance to show it.
    clock->advance(9s);
    EXPECT_EQ(connecting.wait_for(200ms), std::future_status::timeout);
    clock->advance(1s);
    ASSERT_EQ(connecting.wait_for(5s), std::future_status::ready);
    try {
        // Rethrows here what the connect threw on its own thread.
        connecting.get();
        ADD_FAILURE() << "connect succeeded without session.created";
    } catch (const RealtimeASRError& error) {
        EXPECT_EQ(error.kind(), RealtimeASRError::Kind::connectionFailed);
        EXPECT_STREQ(error.what(), "Connection failed: Timed out waiting for session.created");
    }
    // A model that is given is passed on unchanged.
    EXPECT_EQ(server.handshakes().at(0).query.at(0).second, "voxtral-x");
    EXPECT_TRUE(service->isConnected());       // the client's disconnect closes it
    EXPECT_TRUE(server.textFrames().empty());  // no session.update
}

TEST_F(MistralRealtimeTest, CutsAudioIntoPiecesOf4096BytesAndEndsWithTheEndMessage) {
    connect();
    // 8292 bytes, which must be cut into 4096, 4096 and 100.
    std::string audio(2 * 4096 + 100, '\0');
    for (std::size_t i = 0; i < audio.size(); ++i) {
        // The pattern repeats after 251 bytes, which does not divide 4096. The two full pieces
        // therefore differ, and swapping them would change the joined result.
        audio[i] = static_cast<char>(i * 7 % 251);
    }
    service->sendAudio(audio, false);
    // The empty commit must add the end message without an empty audio piece before it.
    service->sendAudio("", true);
    ASSERT_TRUE(server.waitForFrames(5));
    const auto texts = server.textFrames();
    ASSERT_EQ(texts.size(), 5u);  // session.update, three pieces, the end
    std::string received;
    std::vector<std::size_t> sizes;
    for (std::size_t i = 1; i <= 3; ++i) {
        const auto piece = nlohmann::json::parse(texts[i]);
        // Two members, the type and the audio, and nothing besides.
        EXPECT_EQ(piece.size(), 2u);
        EXPECT_EQ(piece.at("type"), "input_audio.append");
        const auto bytes = testing::decodeBase64(piece.at("audio").get<std::string>());
        sizes.push_back(bytes.size());
        received += bytes;
    }
    // The sizes show where the cuts fall, and the joined bytes below show that nothing was lost,
    // repeated or reordered.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{4096, 4096, 100}));
    EXPECT_EQ(received, audio);
    EXPECT_EQ(texts[4], R"({"type":"input_audio.end"})");
}

// "A" and "B" grow to "AB", while an empty or missing delta gives no event. The segment commits
// its own text "C", not "AB", and starts the partial text afresh. The empty segment commits
// nothing but still clears, so "E" follows as "partial:E" and not "partial:DE". The done message
// clears in the same way before "F".
TEST_F(MistralRealtimeTest, DeltasGrowOnePartialTextPerSegment) {
    connect();
    const std::vector<std::string> messages = {
        R"({"type":"transcription.text.delta","result":{"text":"A"}})",
        R"({"type":"transcription.text.delta","result":{"text":""}})",
        R"({"type":"transcription.text.delta","result":{}})",
        R"({"type":"transcription.text.delta","result":{"text":"B"}})",
        R"({"type":"transcription.segment","result":{"text":"C"}})",
        R"({"type":"transcription.text.delta","result":{"text":"D"}})",
        R"({"type":"transcription.segment","result":{"text":""}})",
        R"({"type":"transcription.text.delta","result":{"text":"E"}})",
        R"({"type":"transcription.done","result":{"text":"E."}})",
        R"({"type":"transcription.text.delta","result":{"text":"F"}})",
        R"({"type":"something.else","result":{"text":"G"}})",
        R"(not json)",
        R"({"type":"session.created"})",
    };
    for (const auto& message : messages) {
        server.sendText(message);
    }
    // The last message has no session id and so becomes "started:unknown", which serves as the
    // marker here.
    EXPECT_EQ(eventsUntil("started:unknown"),
              (std::vector<std::string>{"started:sess-9", "partial:A", "partial:AB", "committed:C",
                                        "partial:D", "partial:E", "committed:E.", "partial:F",
                                        "started:unknown"}));
}

TEST_F(MistralRealtimeTest, MapsErrorCodesToErrorKinds) {
    struct Case {
        std::string error;  // the "error" member
        std::string event;
    };
    // Codes are matched exactly: "Auth_Error" with capitals and the number 429 both fall back to
    // serverError. Kind and message are read independently, so rate_limited without a message
    // keeps its kind and gets "Unknown error".
    const std::vector<Case> cases = {
        {R"({"message":"m1","code":"auth_error"})", "error:authError:m1"},
        {R"({"message":"m2","code":"invalid_api_key"})", "error:authError:m2"},
        {R"({"message":"m3","code":"authentication_error"})", "error:authError:m3"},
        {R"({"message":"m4","code":"Auth_Error"})", "error:serverError:m4"},
        {R"({"message":"m5","code":"quota_exceeded"})", "error:quotaExceeded:m5"},
        {R"({"message":"m6","code":"rate_limited"})", "error:rateLimited:m6"},
        {R"({"message":"m7","code":"boom"})", "error:serverError:m7"},
        {R"({"message":"m8","code":429})", "error:serverError:m8"},
        {R"({"code":"rate_limited"})", "error:rateLimited:Unknown error"},
        {R"({})", "error:serverError:Unknown error"},
        {R"("flat")", "error:serverError:Unknown error"},
    };
    connect();
    std::vector<std::string> expected = {"started:sess-9"};
    for (const auto& c : cases) {
        // The member is spliced in as raw JSON, which lets a case be an object or, as in the last
        // one, a bare string.
        server.sendText(R"({"type":"error","error":)" + c.error + "}");
        expected.push_back(c.event);
    }
    server.sendText(R"({"type":"session.created","session_id":"end"})");
    expected.push_back("started:end");
    EXPECT_EQ(eventsUntil("started:end"), expected);
}

// The exact count at the end matters as much as the two waits: it also rules out pings beyond the
// two expected.
TEST_F(MistralRealtimeTest, PingsEveryTwentySecondsUntilDisconnected) {
    connect();
    // The ping loop has to be asleep before the clock moves, since its 20 seconds count from the
    // moment it starts to sleep.
    ASSERT_TRUE(clock->waitForSleepers(1, 5s));
    clock->advance(19s);
    clock->advance(1s);
    ASSERT_TRUE(server.waitForFrames(WebSocketFrame::Kind::ping, 1));
    // The loop goes back to sleep after sending a ping. Moving the clock before that would leave
    // the next sleep with its full 20 seconds to run.
    ASSERT_TRUE(clock->waitForSleepers(1, 5s));
    clock->advance(20s);
    ASSERT_TRUE(server.waitForFrames(WebSocketFrame::Kind::ping, 2));

    service->disconnect();
    // Checked directly after the disconnect, which therefore has to end the loop's sleep before it
    // returns.
    EXPECT_EQ(clock->sleeperCount(), 0u);
    // Time enough for three more pings if the loop were still running.
    clock->advance(60s);
    // Frames arrive in order, so once the close frame is there the ping count is final.
    ASSERT_TRUE(server.waitForFrames(WebSocketFrame::Kind::close, 1));
    EXPECT_EQ(server.count(WebSocketFrame::Kind::ping), 2u);
    EXPECT_EQ(server.frames().back().closeCode, 1000);
}

TEST_F(MistralRealtimeTest, AServerCloseReportsTheFailureThenTheDisconnect) {
    connect();
    // The code has to reappear in the error's message, and the error has to come before the
    // disconnect.
    server.closeConnection(1008);
    EXPECT_EQ(
        eventsUntil("disconnected"),
        (std::vector<std::string>{
            "started:sess-9", "error:connectionFailed:The server closed the connection (code 1008)",
            "disconnected"}));
}

}  // namespace
}  // namespace dictova
