/*
 * Owns one WebSocket for a realtime service together with the thread that reads it. start() stores
 * the socket and launches the loop, which hands messages to the service's handler or turns a
 * failed read into events; stop() undoes both. Sends run on the caller's thread. mutex_ guards the
 * socket pointer, the thread handle and the pending count, and stop() and the send methods release
 * it before they touch the socket.
 */
#include "clients/streaming_transcription/RealtimeSocketSession.h"

#include "clients/streaming_transcription/RealtimeText.h"
#include "core/log/DictovaLog.h"

namespace dictova {
namespace {

const Logger& log() {
    return DictovaLog::transcription();
}

}  // namespace

RealtimeSocketSession::RealtimeSocketSession(std::string logTag,
                                             std::shared_ptr<AsyncStream<RealtimeASREvent>> events,
                                             MessageHandler handleMessage)
    : logTag_(std::move(logTag)),
      events_(std::move(events)),
      handleMessage_(std::move(handleMessage)) {}

RealtimeSocketSession::~RealtimeSocketSession() {
    std::jthread receive;
    {
        std::lock_guard lock(mutex_);
        // Moved out so that the join happens after the lock is released, yet before the members
        // the loop uses are destroyed.
        receive = std::move(receiveTask_);
    }
    // jthread's destructor stops the loop and waits for it.
}

void RealtimeSocketSession::start(std::shared_ptr<WebSocketConnection> socket) {
    std::lock_guard lock(mutex_);
    webSocket_ = socket;
    receiveTask_ = std::jthread(
        [this, socket = std::move(socket)](std::stop_token stop) { receiveLoop(stop, socket); });
}

// The stop request comes before the close, so a read that fails because of the close finds the
// stop set and reports nothing. A second call finds both members empty and does nothing. Must not
// be called from the message handler, where the thread would join itself.
void RealtimeSocketSession::stop() {
    std::jthread receive;
    std::shared_ptr<WebSocketConnection> socket;
    {
        std::lock_guard lock(mutex_);
        receive = std::move(receiveTask_);
        socket = std::move(webSocket_);
    }
    receive.request_stop();
    if (socket) {
        socket->close(WebSocketConnection::normalClosure);
    }
    if (receive.joinable()) {
        receive.join();
    }
}

bool RealtimeSocketSession::isConnected() const {
    std::lock_guard lock(mutex_);
    return webSocket_ != nullptr;
}

std::shared_ptr<WebSocketConnection> RealtimeSocketSession::socket() const {
    std::lock_guard lock(mutex_);
    return webSocket_;
}

int RealtimeSocketSession::pendingChunks() const {
    std::lock_guard lock(mutex_);
    return pendingChunks_;
}

void RealtimeSocketSession::resetPendingChunks() {
    std::lock_guard lock(mutex_);
    pendingChunks_ = 0;
}

void RealtimeSocketSession::sendCounted(int maxPending,
                                        const std::function<void(WebSocketConnection&)>& send) {
    std::shared_ptr<WebSocketConnection> socket;
    {
        // The bound applies to sends in progress: with maxPending 50 and 50 callers still inside
        // send, the next returns without sending. The local pointer keeps the socket alive if
        // stop() lets go of it meanwhile.
        std::lock_guard lock(mutex_);
        socket = webSocket_;
        if (!socket || pendingChunks_ >= maxPending) {
            return;
        }
        ++pendingChunks_;
    }
    try {
        send(*socket);
    } catch (...) {
        std::lock_guard lock(mutex_);
        --pendingChunks_;
        throw;
    }
    std::lock_guard lock(mutex_);
    --pendingChunks_;
}

void RealtimeSocketSession::sendControl(const std::string& frame) {
    const auto socket = this->socket();
    if (!socket) {
        return;
    }
    try {
        socket->sendText(frame);
    } catch (const std::exception&) {
        // The receive side reports a broken connection.
    }
}

void RealtimeSocketSession::receiveLoop(const std::stop_token& stop,
                                        const std::shared_ptr<WebSocketConnection>& socket) {
    while (!stop.stop_requested()) {
        std::optional<WebSocketMessage> message;
        try {
            message = socket->receive(stop);
        } catch (const WebSocketError& failure) {
            if (stop.stop_requested()) {
                return;
            }
            log().error("%{public}s WebSocket receive error: %{public}s", logTag_,
                        std::string(failure.what()));
            events_->yield(RealtimeASREvent::error(RealtimeASRError::connectionFailed(failure)));
            events_->yield(RealtimeASREvent::disconnected());
            return;
        }
        if (!message) {
            return;  // stopped by disconnect
        }
        // Binary frames holding valid UTF-8 are handled like text; others are skipped and the loop
        // goes on.
        if (message->kind == WebSocketMessage::Kind::binary &&
            !RealtimeText::isValidUtf8(message->data)) {
            continue;
        }
        handleMessage_(message->data);
    }
}

}  // namespace dictova
