// Closing our connections once their X server went away, as at the end of a desktop session.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <chrono>
#include <memory>
#include <thread>

#include "core/common/RunWithin.h"
#include "platform/x11/X11Display.h"
#include "support/Polling.h"
#include "support/XvfbServer.h"

// Last: Xlib's macros clash with other headers.
#include <X11/Xlib.h>

namespace dictova {
namespace {

using namespace std::chrono_literals;

// Xlib leaves a connection whose I/O error met one thread locked to the threads that used it
// before, so a plain XCloseDisplay from the thread that opened it waits forever; and a loss
// nobody has met yet needs no round trip to find. Either way the close returns at once and
// frees the socket.
TEST(X11DisplayTest, ClosingAConnectionWhoseServerWentAwayReturnsAtOnce) {
    // Xlib's own handler ends the process on a lost server; the application installs one that
    // returns.
    const auto previousHandler = XSetIOErrorHandler([](Display*) { return 0; });
    for (const bool metOnAnotherThread : {true, false}) {
        SCOPED_TRACE(metOnAnotherThread ? "the loss met another thread" : "nobody met the loss");
        auto xvfb = std::make_shared<testing::XvfbServer>();
        ASSERT_FALSE(xvfb->display().empty()) << "Xvfb did not start";
        struct Outcome {
            bool broken = false;
            bool socketClosed = false;
        };
        auto outcome = std::make_shared<Outcome>();
        // Opened, used, lost and closed on one thread, as the program's main thread does; a
        // close that hangs leaves that thread behind, not the test.
        const bool returned = runWithin(10s, [xvfb, outcome, metOnAnotherThread] {
            std::unique_ptr<X11Display> connection = X11Display::open(xvfb->display());
            if (!connection) {
                return;
            }
            Display* display = connection->get();
            const int socket = ConnectionNumber(display);
            XSelectInput(display, DefaultRootWindow(display), PropertyChangeMask);
            XSync(display, False);
            xvfb->stop();
            if (metOnAnotherThread) {
                std::thread([&] {
                    testing::pollUntil(
                        [&] {
                            XPending(display);
                            return connection->isBroken();
                        },
                        5s, 10ms);
                }).join();
            }
            outcome->broken = connection->isBroken();
            connection.reset();
            outcome->socketClosed = ::fcntl(socket, F_GETFD) == -1;
        });
        ASSERT_TRUE(returned) << "the close did not return";
        EXPECT_EQ(outcome->broken, metOnAnotherThread);
        EXPECT_TRUE(outcome->socketClosed) << "the socket stayed open";
    }
    XSetIOErrorHandler(previousHandler);
}

// Tests that lose their server on purpose try the display again and must find nothing there,
// while other test programs start servers of their own all the time.
TEST(XvfbServerTest, AStoppedServersDisplayGoesToNoOtherTestServer) {
    testing::XvfbServer stopped;
    ASSERT_FALSE(stopped.display().empty()) << "Xvfb did not start";
    stopped.stop();
    testing::XvfbServer next;
    ASSERT_FALSE(next.display().empty()) << "Xvfb did not start";
    EXPECT_NE(next.display(), stopped.display());
    Display* display = XOpenDisplay(stopped.display().c_str());
    EXPECT_EQ(display, nullptr) << "a server answers on the stopped display";
    if (display != nullptr) {
        XCloseDisplay(display);
    }
}

}  // namespace
}  // namespace dictova
