#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "arch/AsyncStream.h"
#include "core/net/WebSocketConnection.h"
#include "core/records/RealtimeASREvent.h"

namespace dictova {

// The socket side every realtime vendor shares: one socket at a time, a receive thread that
// hands each readable message to the vendor's parser and turns a broken connection into an
// error and a "disconnected" event, and the bound on audio sends waiting for the socket.
// The vendor keeps its message formats; it declares this member after every field its message
// handler touches, so the receive thread is joined before those go.
class RealtimeSocketSession {
  public:
    using MessageHandler = std::function<void(const std::string& text)>;

    // `logTag` prefixes the journal lines ("[Vendor]").
    RealtimeSocketSession(std::string logTag, std::shared_ptr<AsyncStream<RealtimeASREvent>> events,
                          MessageHandler handleMessage);
    ~RealtimeSocketSession();
    RealtimeSocketSession(const RealtimeSocketSession&) = delete;
    RealtimeSocketSession& operator=(const RealtimeSocketSession&) = delete;

    // Keeps `socket` as the session's and starts reading it.
    void start(std::shared_ptr<WebSocketConnection> socket);
    // Stops reading, closes the socket with the normal-closure code and waits for the reader.
    void stop();

    bool isConnected() const;
    std::shared_ptr<WebSocketConnection> socket() const;

    int pendingChunks() const;
    void resetPendingChunks();

    // Runs `send` on the socket as one counted audio send, or drops it when `maxPending` are
    // already waiting: beyond that the network is slower than the microphone, and a gap suits
    // the vendors better than a backlog. Does nothing without a socket; a failed send is
    // thrown.
    void sendCounted(int maxPending, const std::function<void(WebSocketConnection&)>& send);
    // Sends a control frame; a failure is left for the receive side, which reports it.
    void sendControl(const std::string& frame);

  private:
    void receiveLoop(const std::stop_token& stop,
                     const std::shared_ptr<WebSocketConnection>& socket);

    const std::string logTag_;
    const std::shared_ptr<AsyncStream<RealtimeASREvent>> events_;
    const MessageHandler handleMessage_;

    mutable std::mutex mutex_;
    std::shared_ptr<WebSocketConnection> webSocket_;
    int pendingChunks_ = 0;
    // Last, so it is joined before the fields above go.
    std::jthread receiveTask_;
};

}  // namespace dictova
