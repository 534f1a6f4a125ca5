// One Dictova per user and data folder. The first instance takes a lock beside its socket and
// listens there; a later launch that cannot take the lock asks the owner to show its main
// window and exits.
#pragma once

#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace dictova {

class SingleInstance : public QObject {
  public:
    // The socket of the instance that keeps its documents in `applicationFolder`: a name in
    // $XDG_RUNTIME_DIR (else in a folder of this user's own in the temporary folder) made
    // from a hash of that folder, so two users, or a test with its own home, never meet.
    static QString socketPath(const QString& applicationFolder);

    // <temporaryFolder>/dictova-<uid>, made if missing; empty unless it is a real folder of
    // this user's that nobody else may enter.
    static QString privateFolderIn(const QString& temporaryFolder);

    // Asks a running instance to show itself, waiting for it to listen if it has just
    // started. True when one answered within `timeout`.
    static bool askRunningInstanceToShow(const QString& socketPath,
                                         std::chrono::milliseconds timeout);

    // Takes the lock of `socketPath` for the life of this object and listens there, replacing
    // a socket file that a crashed instance left. When another instance holds the lock it
    // does neither. `onShowRequest` runs on the main thread for every well-formed request.
    SingleInstance(QString socketPath, std::function<void()> onShowRequest,
                   QObject* parent = nullptr);
    ~SingleInstance() override;

    // Whether this object holds the lock (or no lock could be made, which lets the program
    // start rather than refuse to run at all).
    bool ownsFolder() const { return owns_; }
    bool isListening() const { return server_.isListening(); }

    // The one request a client may send, and the answer.
    static constexpr const char* showRequest = "show\n";
    static constexpr const char* acknowledgement = "ok\n";

    // A launch sends its request as soon as it is connected: a connection silent for longer is
    // closed, and no more than `maximumClients` are served at once (a later one is closed at
    // once), so a program that connects and never speaks cannot use up our descriptors.
    static constexpr std::chrono::milliseconds requestTimeout{1500};
    static constexpr int maximumClients = 8;

    // Connections being served right now.
    int clientCount() const { return clients_; }

  private:
    void accept();
    void serve(QLocalSocket* socket);

    QString path_;
    std::function<void()> onShowRequest_;
    // Before the server, whose connections count themselves out as it destroys them.
    int clients_ = 0;
    QLocalServer server_;
    int lockFile_ = -1;
    bool owns_ = false;
};

}  // namespace dictova
