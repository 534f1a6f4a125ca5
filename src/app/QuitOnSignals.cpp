/*
 * Turns a termination signal into an ordinary quit of the event loop, with a watching thread that
 * ends the process when quitting takes too long. The signal handler writes to two descriptors held
 * in globals: one wakes the Qt loop through a socket notifier, the other starts the countdown in
 * the watching thread. Either global is -1 while nothing listens behind it, and the write is then
 * skipped. Each destructor resets its global before it closes the descriptors.
 */
#include "app/QuitOnSignals.h"

#include <QCoreApplication>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <optional>

#include "core/common/RunWithin.h"
#include "core/log/DictovaLog.h"

namespace dictova {

namespace {
int signalWriteEnd = -1;
std::atomic<int> deadlineWriteEnd{-1};

constexpr char deadlineStart = 's';
constexpr char deadlineDone = 'd';

void onSignal(int) {
    // A write that fails (a pipe already full of earlier signals) sets errno, and the code the
    // signal interrupted may be about to read its own.
    const int interruptedErrno = errno;
    // Started here as well as at the loop's end: a main thread stuck in a call never gets to
    // the loop that would quit.
    QuitDeadline::start();
    if (signalWriteEnd >= 0) {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write(signalWriteEnd, &byte, 1);
    }
    errno = interruptedErrno;
}

void writeByte(int fd, char byte) {
    if (fd >= 0) {
        [[maybe_unused]] const auto written = ::write(fd, &byte, 1);
    }
}
}  // namespace

QuitOnSignals::QuitOnSignals(QObject* parent) : QObject(parent) {
    // Both ends are non-blocking: the handler must not stall on a full buffer, and the draining
    // loop below ends only because an empty socket makes read() fail at once.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds_) != 0) {
        return;
    }
    signalWriteEnd = fds_[0];
    notifier_ = std::make_unique<QSocketNotifier>(fds_[1], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        char buffer[16];
        while (::read(fds_[1], buffer, sizeof buffer) > 0) {
        }
        QCoreApplication::quit();
    });
    // Installed last, when the write end and the notifier are ready to receive a signal.
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(signal, &action, nullptr);
    }
}

QuitOnSignals::~QuitOnSignals() {
    // The default actions come back first, so a later signal ends the process instead of entering
    // a handler whose descriptors are about to close.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        ::signal(signal, SIG_DFL);
    }
    signalWriteEnd = -1;
    notifier_.reset();
    for (const int fd : fds_) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

QuitDeadline::QuitDeadline(std::chrono::milliseconds limit, std::function<void()> save)
    : limit_(limit), save_(std::move(save)) {
    if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    thread_ = std::thread([this] { watch(); });
    deadlineWriteEnd = fds_[1];
}

QuitDeadline::~QuitDeadline() {
    deadlineWriteEnd = -1;
    // Without this byte join() would wait forever when no deadline has started, since the thread
    // polls with no timeout.
    writeByte(fds_[1], deadlineDone);
    if (thread_.joinable()) {
        thread_.join();
    }
    for (const int fd : fds_) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

void QuitDeadline::start() {
    writeByte(deadlineWriteEnd.load(), deadlineStart);
}

void QuitDeadline::watch() {
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> deadline;
    for (;;) {
        int timeout = -1;
        if (deadline) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
            // Recomputed on every pass, so early wake-ups do not extend the limit: with a limit of
            // 5000 ms, a wake-up after 1200 ms leaves a timeout of 3800. A rest below one
            // millisecond truncates to 0 and counts as expired.
            if (left.count() <= 0) {
                break;
            }
            timeout = static_cast<int>(left.count());
        }
        pollfd wake{fds_[0], POLLIN, 0};
        if (::poll(&wake, 1, timeout) <= 0) {
            continue;  // the time is up (checked above), or a signal interrupted the wait
        }
        char bytes[16];
        const auto count = ::read(fds_[0], bytes, sizeof bytes);
        for (ssize_t i = 0; i < count; ++i) {
            // Done wins over a start read in the same batch: "ssd" sets the deadline at the first
            // byte, keeps it at the second and returns at the third.
            if (bytes[i] == deadlineDone) {
                return;
            }
            if (!deadline) {
                deadline = Clock::now() + limit_;
            }
        }
    }
    DictovaLog::app().error(
        "Quitting did not finish within %d ms; saving the documents and ending anyway",
        static_cast<int>(limit_.count()));
    if (save_ && !runWithin(std::chrono::seconds(1), save_)) {
        DictovaLog::app().error("Saving the documents did not finish in time");
    }
    ::_exit(0);
}

}  // namespace dictova
