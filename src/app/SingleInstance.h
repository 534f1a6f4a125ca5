// One Dictova per user and data folder. The first instance listens on a local socket; a
// second launch finds it there, asks it to show its main window and exits.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace dictova {

class SingleInstance : public QObject {
  public:
    // The socket of the instance that keeps its documents in `applicationFolder`: a name in
    // $XDG_RUNTIME_DIR (else the temporary folder) made from a hash of that folder, so two
    // users, or a test with its own home, never meet.
    static QString socketPath(const QString& applicationFolder);

    // Asks a running instance to show itself. True when one answered within `timeout`.
    static bool askRunningInstanceToShow(const QString& socketPath,
                                         std::chrono::milliseconds timeout);

    // Listens on `socketPath`, taking over a socket file that no instance answers on.
    // `onShowRequest` runs on the main thread for every well-formed request.
    SingleInstance(QString socketPath, std::function<void()> onShowRequest,
                   QObject* parent = nullptr);
    ~SingleInstance() override;

    bool isListening() const { return server_.isListening(); }

    // The one request a client may send, and the answer.
    static constexpr const char* showRequest = "show\n";
    static constexpr const char* acknowledgement = "ok\n";

  private:
    void accept();

    QString path_;
    std::function<void()> onShowRequest_;
    QLocalServer server_;
};

}  // namespace dictova
