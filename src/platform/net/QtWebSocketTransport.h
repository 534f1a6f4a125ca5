// Client WebSockets over Qt WebSockets. Every socket of a transport lives on the transport's
// own network thread, which runs its own event loop; callers on any other thread block only
// on their own connection (a send waiting for the handshake, a receive waiting for a message),
// never on the application's main loop.
//
//     QtWebSocketTransport transport;
//     auto socket = transport.open({"wss://api.example.com/v1/stream", {{"xi-api-key", key}}});
//     socket->sendText(R"({"hello":1})");
//     while (auto message = socket->receive(stop)) { ... }
//     socket->close(WebSocketConnection::normalClosure);
//
// wss:// is checked against the system's certificates and host name; ws:// is refused unless
// it names a loopback address. Addresses and headers never appear in logs or error texts.
// The thread starts with the first open() and needs a QCoreApplication by then.
#pragma once

#include <memory>

#include "core/net/WebSocketConnection.h"

namespace dictova {

class QtWebSocketTransport {
  public:
    QtWebSocketTransport();
    // Stops the network thread once the last connection it opened is gone.
    ~QtWebSocketTransport();
    QtWebSocketTransport(const QtWebSocketTransport&) = delete;
    QtWebSocketTransport& operator=(const QtWebSocketTransport&) = delete;

    std::shared_ptr<WebSocketConnection> open(const WebSocketRequest& request);

    // An opener for the realtime services; it keeps the transport's thread alive.
    WebSocketOpener opener() const;

    struct NetworkThread;

  private:
    std::shared_ptr<NetworkThread> thread_;
};

}  // namespace dictova
