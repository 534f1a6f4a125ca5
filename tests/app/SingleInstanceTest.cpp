// Who owns a data folder: the lock beside the instance socket, a second launch's request to
// show the owner, a socket file left by a crash, and the private folder the socket falls back
// to without a runtime folder.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <vector>

#include "app/SingleInstance.h"
#include "support/QtCoreApplication.h"
#include "support/TemporaryFolder.h"

namespace dictova::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A connection to `path` that sends nothing; -1 when it cannot be made.
int connectSilently(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The other end closed the connection (reading finds its end, or it was reset).
bool closedByPeer(int fd) {
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, 0) != 1) {
        return false;
    }
    char byte = 0;
    return ::recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
}

class SingleInstanceTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ensureQtCoreApplication(); }

    // Asks from another thread while this one serves the owner's socket.
    bool askToShow() {
        auto answer = std::async(std::launch::async, [this] {
            return SingleInstance::askRunningInstanceToShow(path, 10s);
        });
        while (answer.wait_for(10ms) != std::future_status::ready) {
            QCoreApplication::processEvents();
        }
        return answer.get();
    }

    TemporaryFolder folder;
    QString path = QString::fromStdString((folder.path() / "dictova.socket").string());
    int shows = 0;
};

TEST_F(SingleInstanceTest, ASecondInstanceLeavesTheOwnersSocketAlone) {
    auto first = std::make_unique<SingleInstance>(path, [this] { ++shows; });
    ASSERT_TRUE(first->ownsFolder());
    ASSERT_TRUE(first->isListening());

    // A second launch, even one that finds the socket silent for a moment, takes nothing.
    {
        SingleInstance second(path, [] { ADD_FAILURE() << "the second instance was asked"; });
        EXPECT_FALSE(second.ownsFolder());
        EXPECT_FALSE(second.isListening());
    }
    EXPECT_TRUE(first->isListening());
    EXPECT_TRUE(askToShow());
    EXPECT_EQ(shows, 1);

    // Once the owner is gone, the next launch owns the folder.
    first.reset();
    SingleInstance third(path, [this] { ++shows; });
    EXPECT_TRUE(third.ownsFolder());
    EXPECT_TRUE(askToShow());
    EXPECT_EQ(shows, 2);
}

TEST_F(SingleInstanceTest, ASocketLeftByACrashIsTakenOver) {
    // A socket file nobody listens on, as a killed instance leaves it.
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(stale, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(stale);
    ASSERT_TRUE(fs::exists(name.toStdString()));

    SingleInstance instance(path, [this] { ++shows; });
    EXPECT_TRUE(instance.ownsFolder());
    EXPECT_TRUE(instance.isListening());
    EXPECT_TRUE(askToShow());
    EXPECT_EQ(shows, 1);
}

TEST_F(SingleInstanceTest, SilentConnectionsAreClosedAndALaunchStillGetsThrough) {
    SingleInstance instance(path, [this] { ++shows; });
    ASSERT_TRUE(instance.isListening());

    // More silent connections than are ever served at once.
    std::vector<int> silent;
    for (int i = 0; i < 3 * SingleInstance::maximumClients; ++i) {
        silent.push_back(connectSilently(path));
        ASSERT_GE(silent.back(), 0);
    }
    // A launch among them waits its turn and is answered.
    EXPECT_TRUE(askToShow());
    EXPECT_EQ(shows, 1);

    const auto deadline = std::chrono::steady_clock::now() + 20s;
    int peak = 0;
    auto allClosed = [&] { return std::all_of(silent.begin(), silent.end(), closedByPeer); };
    while (!allClosed() && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        peak = std::max(peak, instance.clientCount());
    }
    EXPECT_TRUE(allClosed()) << "a silent connection stayed open";
    EXPECT_LE(peak, SingleInstance::maximumClients);
    for (const int fd : silent) {
        ::close(fd);
    }
    // Nothing of theirs is left to serve, and the socket still answers.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(instance.clientCount(), 0);
    EXPECT_TRUE(askToShow());
    EXPECT_EQ(shows, 2);
}

TEST_F(SingleInstanceTest, WithoutARuntimeFolderTheSocketLivesInAPrivateOne) {
    const fs::path temporary = folder.path() / "tmp";
    const fs::path own = temporary / ("dictova-" + std::to_string(::getuid()));
    struct Row {
        const char* name;
        std::function<void()> prepare;
        bool usable;
    };
    const Row rows[] = {
        {"made when missing", [] {}, true},
        {"an existing private folder",
         [&] {
             fs::create_directory(own);
             ::chmod(own.c_str(), 0700);
         },
         true},
        {"a folder others may enter",
         [&] {
             fs::create_directory(own);
             ::chmod(own.c_str(), 0755);
         },
         false},
        {"a link to a private folder",
         [&] {
             fs::create_directory(temporary / "elsewhere");
             ::chmod((temporary / "elsewhere").c_str(), 0700);
             fs::create_directory_symlink(temporary / "elsewhere", own);
         },
         false},
        {"a file", [&] { std::ofstream(own.string()) << "x"; }, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(temporary);
        fs::create_directories(temporary);
        row.prepare();
        const QString got =
            SingleInstance::privateFolderIn(QString::fromStdString(temporary.string()));
        if (row.usable) {
            EXPECT_EQ(got.toStdString(), own.string());
            struct stat status {};
            ASSERT_EQ(::lstat(own.c_str(), &status), 0);
            EXPECT_EQ(status.st_mode & 0777, 0700u);
        } else {
            EXPECT_TRUE(got.isEmpty()) << got.toStdString();
        }
    }
}

}  // namespace
}  // namespace dictova::testing
