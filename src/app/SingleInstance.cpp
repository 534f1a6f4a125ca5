#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

#include <unistd.h>

#include "core/log/DictovaLog.h"

namespace dictova {

namespace {
// A request longer than this is not ours; the connection is dropped.
constexpr qint64 maximumRequestLength = 64;
}  // namespace

QString SingleInstance::socketPath(const QString& applicationFolder) {
    const QByteArray hash =
        QCryptographicHash::hash(applicationFolder.toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder) || !QDir(folder).exists()) {
        folder = QDir::tempPath();
    }
    return folder + QStringLiteral("/dictova-%1-%2.socket")
                        .arg(static_cast<qulonglong>(::getuid()))
                        .arg(QString::fromLatin1(hash));
}

bool SingleInstance::askRunningInstanceToShow(const QString& socketPath,
                                              std::chrono::milliseconds timeout) {
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    const int wait = static_cast<int>(timeout.count());
    if (!socket.waitForConnected(wait)) {
        return false;
    }
    socket.write(showRequest);
    if (!socket.waitForBytesWritten(wait)) {
        return false;
    }
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(wait)) {
            return false;
        }
    }
    return socket.readLine() == acknowledgement;
}

SingleInstance::SingleInstance(QString socketPath, std::function<void()> onShowRequest,
                               QObject* parent)
    : QObject(parent), path_(std::move(socketPath)), onShowRequest_(std::move(onShowRequest)) {
    // Only this user may connect.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(path_)) {
        // A socket file left by an instance that did not quit cleanly: nobody answers on it.
        QLocalServer::removeServer(path_);
        if (!server_.listen(path_)) {
            DictovaLog::app().error("Cannot listen for other launches: %{public}s",
                                    server_.errorString().toStdString());
        }
    }
    connect(&server_, &QLocalServer::newConnection, this, [this] { accept(); });
}

SingleInstance::~SingleInstance() {
    server_.close();
}

void SingleInstance::accept() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > maximumRequestLength) {
                    socket->abort();
                }
                return;
            }
            const QByteArray request = socket->readLine(maximumRequestLength);
            if (request != showRequest) {
                socket->abort();
                return;
            }
            socket->write(acknowledgement);
            socket->flush();
            socket->disconnectFromServer();
            if (onShowRequest_) {
                onShowRequest_();
            }
        });
    }
}

}  // namespace dictova
