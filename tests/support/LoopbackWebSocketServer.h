// A WebSocket server on 127.0.0.1 for one test, standing in for a realtime vendor. It speaks
// the protocol itself (handshake, masked client frames, control frames), so a test sees every
// frame the client sent, pings and the close code included:
//
//     LoopbackWebSocketServer server;
//     server.greet({R"({"type":"session.created","session_id":"s1"})"});
//     setenv("DICTOVA_MISTRAL_BASE_URL", server.httpBaseURL().c_str(), 1);
//     ...
//     ASSERT_TRUE(server.waitForFrames(2));
//     EXPECT_EQ(server.textFrames()[0], R"({"type":"session.update",...})");
//     server.sendText(R"({"type":"transcription.text.delta","result":{"text":"A"}})");
//     server.closeConnection(1011);
//
// Pings are answered with pongs. A client's close frame is recorded and answered. Messages
// go to the newest connection. The server stops when the object goes.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dictova::testing {

struct WebSocketFrame {
    enum class Kind { text, binary, ping, pong, close };
    Kind kind;
    std::string payload;             // for close: the reason, without the code
    std::optional<int> closeCode{};  // for close, when the frame carried one
};

struct WebSocketHandshake {
    std::string path;                                        // decoded, no query
    std::vector<std::pair<std::string, std::string>> query;  // decoded, in order
    std::string rawQuery;                                    // as sent
    std::vector<std::pair<std::string, std::string>> headers;

    // The first header of that name (compared without case), or "" when absent.
    std::string header(std::string_view name) const;
};

class LoopbackWebSocketServer {
  public:
    LoopbackWebSocketServer();
    ~LoopbackWebSocketServer();
    LoopbackWebSocketServer(const LoopbackWebSocketServer&) = delete;
    LoopbackWebSocketServer& operator=(const LoopbackWebSocketServer&) = delete;

    // "ws://127.0.0.1:<port>" and "http://127.0.0.1:<port>" (what the vendor overrides take).
    std::string baseURL() const;
    std::string httpBaseURL() const;

    // Text messages sent to every new connection right after the handshake.
    void greet(std::vector<std::string> messages);
    // While held, handshakes wait unanswered: the client's sends stay in flight.
    void holdHandshakes(bool hold);

    bool waitForConnection(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    std::vector<WebSocketHandshake> handshakes() const;

    // Frames received over all connections, in order (pongs to our own pings excluded).
    std::vector<WebSocketFrame> frames() const;
    // The payloads of the text frames among them.
    std::vector<std::string> textFrames() const;
    std::size_t count(WebSocketFrame::Kind kind) const;
    // Waits until at least `count` frames (of any kind) arrived.
    bool waitForFrames(std::size_t count,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    bool waitForFrames(WebSocketFrame::Kind kind, std::size_t count,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    void sendText(std::string_view text);
    void sendBinary(std::string_view bytes);
    // Sends a close frame with `code` and ends the connection.
    void closeConnection(int code = 1000);

    struct State;

  private:
    std::shared_ptr<State> state_;
};

// Standard Base64 (with padding) back to bytes, for checking what a client encoded. Throws
// std::invalid_argument for text that is not Base64.
std::string decodeBase64(std::string_view text);

}  // namespace dictova::testing
