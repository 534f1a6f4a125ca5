#include "platform/net/QtWebSocketTransport.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>

#include "platform/net/VendorEndpoints.h"

namespace dictova {
namespace {

// How long a closing socket may wait for the peer's answer to our close frame.
constexpr int closeHandshakeMilliseconds = 5000;

// What callers and the network thread share about one socket. The fields under the mutex are
// read by callers; `socket` is touched only on the network thread.
struct SocketState {
    enum class Phase { opening, open, failed, closed };

    std::mutex mutex;
    std::condition_variable_any changed;
    Phase phase = Phase::opening;
    std::string failure;
    std::deque<WebSocketMessage> inbox;

    QPointer<QWebSocket> socket;

    void setOpen() {
        {
            std::lock_guard lock(mutex);
            if (phase != Phase::opening) {
                return;
            }
            phase = Phase::open;
        }
        changed.notify_all();
    }

    // The first failure wins; a socket we closed ourselves does not fail afterwards.
    void fail(std::string description) {
        {
            std::lock_guard lock(mutex);
            if (phase == Phase::failed || phase == Phase::closed) {
                return;
            }
            phase = Phase::failed;
            failure = std::move(description);
        }
        changed.notify_all();
    }

    void push(WebSocketMessage message) {
        {
            std::lock_guard lock(mutex);
            inbox.push_back(std::move(message));
        }
        changed.notify_all();
    }

    // Marks the socket closed by us; false when it already was.
    bool markClosed() {
        {
            std::lock_guard lock(mutex);
            if (phase == Phase::closed) {
                return false;
            }
            phase = Phase::closed;
        }
        changed.notify_all();
        return true;
    }

    // Throws unless the socket is open; waits while the handshake runs.
    void waitUntilOpen() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return phase != Phase::opening; });
        throwUnlessOpenLocked();
    }

    void throwUnlessOpenLocked() const {
        if (phase == Phase::failed) {
            throw WebSocketError(failure);
        }
        if (phase == Phase::closed) {
            throw WebSocketError("The connection is closed");
        }
    }
};

// A realtime vendor's event is a few kilobytes, and its text goes through the text rules on
// the main thread. Qt would gather up to 2 GB of one message before handing it over; a larger
// one closes the connection instead (code 1009).
constexpr quint64 maxIncomingMessageSize = 256 * 1024;

std::string closeDescription(const QWebSocket& socket) {
    const int code = static_cast<int>(socket.closeCode());
    if (code == 0 || code == QWebSocketProtocol::CloseCodeNormal) {
        return "The server closed the connection";
    }
    if (code == QWebSocketProtocol::CloseCodeTooMuchData) {
        return "The server sent a message larger than " +
               std::to_string(maxIncomingMessageSize / 1024) + " KB";
    }
    return "The server closed the connection (code " + std::to_string(code) + ")";
}

}  // namespace

struct QtWebSocketTransport::NetworkThread {
    std::mutex mutex;
    std::condition_variable ready;
    std::unique_ptr<QThread> thread;
    QObject* root = nullptr;

    ~NetworkThread() {
        if (thread) {
            thread->quit();
            thread->wait();
        }
    }

    // The object that owns every socket, living on the network thread; the thread starts on
    // first use. None without a QCoreApplication, which Qt's event loops need.
    QObject* context() {
        std::unique_lock lock(mutex);
        if (!thread) {
            if (QCoreApplication::instance() == nullptr) {
                return nullptr;
            }
            thread.reset(QThread::create([this] {
                QObject owner;
                {
                    std::lock_guard inner(mutex);
                    root = &owner;
                }
                ready.notify_all();
                // quit() ends every event loop of the thread, this one too, also when it
                // comes before exec().
                QEventLoop loop;
                loop.exec();
                std::lock_guard inner(mutex);
                root = nullptr;
                // `owner` goes here, and with it every socket still open.
            }));
            thread->setObjectName("dictova-network");
            thread->start();
        }
        ready.wait(lock, [&] { return root != nullptr || thread->isFinished(); });
        return root;
    }
};

namespace {

class QtWebSocketConnection final : public WebSocketConnection {
  public:
    QtWebSocketConnection(std::shared_ptr<QtWebSocketTransport::NetworkThread> thread,
                          QObject* root, std::shared_ptr<SocketState> state)
        : thread_(std::move(thread)), root_(root), state_(std::move(state)) {}

    ~QtWebSocketConnection() override {
        if (state_->markClosed()) {
            post([state = state_] {
                if (state->socket) {
                    state->socket->abort();
                    state->socket->deleteLater();
                }
            });
        }
    }

    std::optional<WebSocketMessage> receive(std::stop_token stop) override {
        using Phase = SocketState::Phase;
        auto& state = *state_;
        std::unique_lock lock(state.mutex);
        state.changed.wait(lock, stop, [&] {
            return !state.inbox.empty() || state.phase == Phase::failed ||
                   state.phase == Phase::closed;
        });
        if (stop.stop_requested()) {
            return std::nullopt;
        }
        if (!state.inbox.empty()) {
            WebSocketMessage message = std::move(state.inbox.front());
            state.inbox.pop_front();
            return message;
        }
        state.throwUnlessOpenLocked();
        return std::nullopt;  // unreachable: the wait ends only on a message or an end
    }

    void sendText(const std::string& text) override {
        state_->waitUntilOpen();
        auto written = std::make_shared<std::promise<qint64>>();
        auto result = written->get_future();
        const QString message = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        const auto expected = static_cast<qint64>(message.toUtf8().size());
        if (!post([state = state_, message, written] {
                written->set_value(state->socket ? state->socket->sendTextMessage(message) : -1);
            })) {
            throw WebSocketError("The connection is closed");
        }
        if (result.get() < expected) {
            std::lock_guard lock(state_->mutex);
            state_->throwUnlessOpenLocked();
            throw WebSocketError("The message could not be sent");
        }
    }

    void ping() override {
        {
            std::lock_guard lock(state_->mutex);
            if (state_->phase == SocketState::Phase::opening) {
                throw WebSocketError("The connection is not open yet");
            }
            state_->throwUnlessOpenLocked();
        }
        post([state = state_] {
            if (state->socket) {
                state->socket->ping();
            }
        });
    }

    void close(int code) override {
        if (!state_->markClosed()) {
            return;
        }
        post([state = state_, code] {
            QWebSocket* socket = state->socket;
            if (socket == nullptr) {
                return;
            }
            if (socket->state() == QAbstractSocket::ConnectedState) {
                // The socket goes once the peer answers the close frame (see `disconnected`),
                // or after a grace period when it never does.
                socket->close(static_cast<QWebSocketProtocol::CloseCode>(code));
                QTimer::singleShot(closeHandshakeMilliseconds, socket, [socket] {
                    socket->abort();
                    socket->deleteLater();
                });
            } else {
                socket->abort();
                socket->deleteLater();
            }
        });
    }

    // Runs `work` on the network thread; false when the thread is gone.
    bool post(std::function<void()> work) const {
        if (root_ == nullptr) {
            return false;
        }
        return QMetaObject::invokeMethod(root_, std::move(work), Qt::QueuedConnection);
    }

  private:
    std::shared_ptr<QtWebSocketTransport::NetworkThread> thread_;
    QObject* root_;
    std::shared_ptr<SocketState> state_;
};

// On the network thread: makes the socket, wires its signals to the shared state and starts
// the handshake.
void startOpening(QObject* root, const std::shared_ptr<SocketState>& state,
                  const WebSocketRequest& request) {
    {
        std::lock_guard lock(state->mutex);
        if (state->phase != SocketState::Phase::opening) {
            return;  // closed before the network thread got to it
        }
    }
    // Owned by `root`, so a socket still open when the thread ends goes with it.
    auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, root);
    state->socket = socket;
    socket->setMaxAllowedIncomingMessageSize(maxIncomingMessageSize);
    socket->setMaxAllowedIncomingFrameSize(maxIncomingMessageSize);

    QObject::connect(socket, &QWebSocket::connected, socket, [state] { state->setOpen(); });
    QObject::connect(
        socket, &QWebSocket::textMessageReceived, socket, [state](const QString& message) {
            state->push({WebSocketMessage::Kind::text, message.toUtf8().toStdString()});
        });
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket,
                     [state](const QByteArray& message) {
                         state->push({WebSocketMessage::Kind::binary, message.toStdString()});
                     });
    QObject::connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error),
                     socket, [state, socket](QAbstractSocket::SocketError error) {
                         // The peer hanging up may be seen before its close frame is read;
                         // `disconnected` follows and reports the close with its code.
                         if (error == QAbstractSocket::RemoteHostClosedError) {
                             return;
                         }
                         state->fail(socket->errorString().toStdString());
                     });
    QObject::connect(socket, &QWebSocket::disconnected, socket, [state, socket] {
        state->fail(closeDescription(*socket));
        socket->deleteLater();
    });
    QObject::connect(socket, &QWebSocket::sslErrors, socket,
                     [state, socket](const QList<QSslError>&) {
                         // Never ignored: the handshake stops and the socket reports its error.
                         state->fail("The server's certificate could not be verified");
                     });

    QNetworkRequest opening{QUrl(QString::fromStdString(request.url))};
    for (const auto& [name, value] : request.headers) {
        opening.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    }
    QTimer::singleShot(static_cast<int>(request.timeout.count()), socket, [state, socket] {
        bool stillOpening = false;
        {
            std::lock_guard lock(state->mutex);
            stillOpening = state->phase == SocketState::Phase::opening;
        }
        if (stillOpening) {
            state->fail("The request timed out.");
            socket->abort();
        }
    });
    socket->open(opening);
}

}  // namespace

QtWebSocketTransport::QtWebSocketTransport() : thread_(std::make_shared<NetworkThread>()) {}

QtWebSocketTransport::~QtWebSocketTransport() = default;

namespace {

std::shared_ptr<WebSocketConnection> openOn(
    const std::shared_ptr<QtWebSocketTransport::NetworkThread>& thread,
    const WebSocketRequest& request) {
    auto state = std::make_shared<SocketState>();
    QObject* root = thread->context();
    auto connection = std::make_shared<QtWebSocketConnection>(thread, root, state);
    const QUrl url(QString::fromStdString(request.url), QUrl::StrictMode);
    if (!VendorEndpoints::isAllowedURL(request.url) || !url.isValid() ||
        (url.scheme() != "ws" && url.scheme() != "wss")) {
        state->fail("Invalid URL");
        return connection;
    }
    if (root == nullptr ||
        !connection->post([root, state, request] { startOpening(root, state, request); })) {
        state->fail("No network event loop is running");
    }
    return connection;
}

}  // namespace

std::shared_ptr<WebSocketConnection> QtWebSocketTransport::open(const WebSocketRequest& request) {
    return openOn(thread_, request);
}

WebSocketOpener QtWebSocketTransport::opener() const {
    return [thread = thread_](const WebSocketRequest& request) { return openOn(thread, request); };
}

}  // namespace dictova
