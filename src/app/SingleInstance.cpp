#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/log/DictovaLog.h"

namespace dictova {

namespace {
// A request longer than this is not ours; the connection is dropped.
constexpr qint64 maximumRequestLength = 64;
}  // namespace

QString SingleInstance::privateFolderIn(const QString& temporaryFolder) {
    const QString folder =
        temporaryFolder + QStringLiteral("/dictova-%1").arg(static_cast<qulonglong>(::getuid()));
    const QByteArray name = QFile::encodeName(folder);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
        return {};
    }
    // Anyone may make this name first in a shared folder: a link, or a folder another user
    // can enter, would let that user answer in our place.
    struct stat status {};
    if (::lstat(name.constData(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != ::getuid() || (status.st_mode & 077) != 0) {
        return {};
    }
    return folder;
}

QString SingleInstance::socketPath(const QString& applicationFolder) {
    const QByteArray hash =
        QCryptographicHash::hash(applicationFolder.toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder) || !QDir(folder).exists()) {
        folder = privateFolderIn(QDir::tempPath());
    }
    if (folder.isEmpty()) {
        // The data folder is the user's own as well, only with a longer name.
        QDir().mkpath(applicationFolder);
        folder = applicationFolder;
    }
    return folder + QStringLiteral("/dictova-%1-%2.socket")
                        .arg(static_cast<qulonglong>(::getuid()))
                        .arg(QString::fromLatin1(hash));
}

bool SingleInstance::askRunningInstanceToShow(const QString& socketPath,
                                              std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const auto left = [deadline] {
        const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        return static_cast<int>(std::max<qint64>(rest.count(), 1));
    };
    // The owner takes its lock a moment before it listens, and closes a connection unheard
    // while it serves as many as it will: both pass, so every failure is tried again.
    for (;;) {
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(left())) {
            socket.write(showRequest);
            if (socket.waitForBytesWritten(left())) {
                while (!socket.canReadLine() && socket.waitForReadyRead(left())) {
                }
                if (socket.canReadLine()) {
                    return socket.readLine() == acknowledgement;
                }
            }
        }
        socket.abort();
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        QThread::msleep(50);
    }
}

SingleInstance::SingleInstance(QString socketPath, std::function<void()> onShowRequest,
                               QObject* parent)
    : QObject(parent), path_(std::move(socketPath)), onShowRequest_(std::move(onShowRequest)) {
    // The lock, not the socket, decides who owns the folder: two launches close together
    // both find no socket, and a socket that does not answer yet may still be in use. The
    // lock ends with the process, however it ends, and a child program never inherits it.
    const QByteArray lockName = QFile::encodeName(path_ + QStringLiteral(".lock"));
    lockFile_ = ::open(lockName.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFile_ < 0) {
        DictovaLog::app().error("Cannot take the instance lock: %{public}s",
                                std::string(std::strerror(errno)));
    } else if (::flock(lockFile_, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(lockFile_);
        lockFile_ = -1;
        if (error == EWOULDBLOCK) {
            return;  // another instance owns the folder
        }
        DictovaLog::app().error("Cannot take the instance lock: %{public}s",
                                std::string(std::strerror(error)));
    }
    owns_ = true;
    // Only this user may connect.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (lockFile_ >= 0) {
        // Whatever socket file is there was left by an instance that did not quit cleanly.
        QLocalServer::removeServer(path_);
    }
    if (!server_.listen(path_)) {
        DictovaLog::app().error("Cannot listen for other launches: %{public}s",
                                server_.errorString().toStdString());
    }
    connect(&server_, &QLocalServer::newConnection, this, [this] { accept(); });
}

SingleInstance::~SingleInstance() {
    server_.close();
    if (lockFile_ >= 0) {
        ::close(lockFile_);
    }
}

void SingleInstance::accept() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        // Accepting every connection at once, even one we close unheard, keeps the listening
        // socket drained: a full queue would only make it report readable again and again.
        if (clients_ >= maximumClients) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        serve(socket);
    }
}

void SingleInstance::serve(QLocalSocket* socket) {
    ++clients_;
    connect(socket, &QObject::destroyed, this, [this] { --clients_; });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // Bound to the socket: the timer ends with the connection, whichever way that goes.
    QTimer::singleShot(requestTimeout, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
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

}  // namespace dictova
