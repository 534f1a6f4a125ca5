/*
 * Acts as a clipboard manager on an X display: each time CLIPBOARD gets a new owner, it waits a
 * set delay, fetches the text and notes it. The constructor prepares the connection, window and
 * wake pipe, then hands them to a thread that does the watching and fetching. fetched() may be
 * called from other threads, as the list is guarded by mutex_. The destructor ends the thread
 * through the pipe before it closes anything the thread uses.
 */
#include "support/FakeClipboardManager.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>

// Last: Xlib's macros (None, Bool, Status) clash with other headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include "support/SelectionConversion.h"

namespace dictova::testing {
namespace {

// Waits up to a second for the answer to a conversion on `window`.
bool nextSelectionNotify(Display* display, Window window, XEvent& event) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < deadline) {
        // Takes only this window's SelectionNotify out of the queue. Owner changes that arrive
        // meanwhile stay there for run().
        if (XCheckTypedWindowEvent(display, window, SelectionNotify, &event)) {
            return true;
        }
        pollfd waiting{ConnectionNumber(display), POLLIN, 0};
        ::poll(&waiting, 1, 10);
    }
    return false;
}

}  // namespace

FakeClipboardManager::FakeClipboardManager(const std::string& display,
                                           std::chrono::milliseconds delay)
    : display_(XOpenDisplay(display.c_str())), delay_(delay) {
    // After a failure here or below, ready_ is not set and no thread starts; the destructor copes
    // with whichever parts were made.
    if (display_ == nullptr) {
        return;
    }
    int errorBase = 0;
    if (!XFixesQueryExtension(display_, &xfixesEventBase_, &errorBase) ||
        ::pipe2(wake_, O_CLOEXEC) != 0) {
        return;
    }
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), -10, -10, 1, 1, 0, 0, 0);
    XFixesSelectSelectionInput(display_, DefaultRootWindow(display_),
                               XInternAtom(display_, "CLIPBOARD", False),
                               XFixesSetSelectionOwnerNotifyMask);
    // Waits until the server has handled the requests above, so an owner change right after
    // construction is not missed.
    XSync(display_, False);
    ready_ = true;
    thread_ = std::thread([this] { run(); });
}

FakeClipboardManager::~FakeClipboardManager() {
    if (thread_.joinable()) {
        const char byte = 1;
        // The byte wakes the poll in run(). A delay or fetch in progress is finished first, so the
        // join can take that long.
        [[maybe_unused]] auto written = ::write(wake_[1], &byte, 1);
        thread_.join();
    }
    for (int fd : wake_) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    if (display_ != nullptr) {
        XCloseDisplay(display_);
    }
}

std::vector<std::string> FakeClipboardManager::fetched() const {
    std::lock_guard lock(mutex_);
    return fetched_;
}

std::string FakeClipboardManager::fetchText() {
    std::string text;
    // Asks for the list of formats first, then the text. The second answer overwrites the first,
    // and a failure of either gives an empty string.
    for (const char* target : {"TARGETS", "UTF8_STRING"}) {
        const auto answer = convertSelection(
            display_, window_, "CLIPBOARD", target, "MANAGER_COPY", CurrentTime,
            [&](XEvent& event) { return nextSelectionNotify(display_, window_, event); });
        if (!answer) {
            return {};
        }
        text = *answer;
    }
    return text;
}

void FakeClipboardManager::run() {
    const int fd = ConnectionNumber(display_);
    while (true) {
        // Xlib may already have read events from the socket into its own queue, where poll() would
        // not see them, so the queue is emptied before waiting.
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            // Extension events are numbered from a base the server assigns, so the type is
            // compared with the base found in the constructor.
            if (event.type != xfixesEventBase_ + XFixesSelectionNotify) {
                continue;
            }
            const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
            // No owner means the clipboard was cleared, so there is nobody to ask.
            if (notify.owner == None) {
                continue;
            }
            std::this_thread::sleep_for(delay_);
            std::string text = fetchText();
            // Taken only after the delay and the fetch, so fetched() does not block during them. A
            // failed fetch is noted too, as an empty string.
            std::lock_guard lock(mutex_);
            fetched_.push_back(std::move(text));
        }
        // Waits without a limit for either the wake byte or traffic from the X server.
        pollfd fds[2] = {{wake_[0], POLLIN, 0}, {fd, POLLIN, 0}};
        ::poll(fds, 2, -1);
        if (fds[0].revents != 0) {
            return;
        }
    }
}

}  // namespace dictova::testing
