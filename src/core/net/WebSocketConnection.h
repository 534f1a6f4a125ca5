// One client WebSocket as the realtime services see it. The platform layer opens it (Qt
// WebSockets on a network thread of its own); tests can stand in a fake. Every call is
// blocking and may be made from any thread, so a service keeps its own lock only around its
// fields and never around a send or a receive.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace dictova {

// A failed open, send or receive. what() describes the failure for the user; it never names
// the address or the request's headers, which may carry a key.
class WebSocketError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct WebSocketRequest {
    std::string url;  // ws:// only to a loopback host; wss:// with the certificate checked
    std::vector<std::pair<std::string, std::string>> headers;
    // The opening handshake, and a send waiting for it, give up after this long.
    std::chrono::milliseconds timeout{std::chrono::seconds(60)};
};

struct WebSocketMessage {
    enum class Kind { text, binary };
    Kind kind = Kind::text;
    std::string data;
};

class WebSocketConnection {
  public:
    // The close code for an ordinary end of a session.
    static constexpr int normalClosure = 1000;

    virtual ~WebSocketConnection() = default;

    // Waits for the next whole message. None once `stop` is requested; throws WebSocketError
    // when the connection could not be opened, failed, or was closed by the peer.
    virtual std::optional<WebSocketMessage> receive(std::stop_token stop) = 0;
    // Sends one text frame, waiting (up to the request's time-out) for the handshake first;
    // returns once the frame is handed to the socket. Throws WebSocketError when the frame
    // cannot be sent.
    virtual void sendText(const std::string& text) = 0;
    // Sends a ping control frame; throws WebSocketError without an open connection.
    virtual void ping() = 0;
    // Closes with `code` and no reason. Waiting receives and sends end; further calls fail.
    virtual void close(int code) = 0;
};

// Starts opening a connection and returns at once: a failure to connect shows up in the
// connection's first receive or send.
using WebSocketOpener =
    std::function<std::shared_ptr<WebSocketConnection>(const WebSocketRequest& request)>;

}  // namespace dictova
