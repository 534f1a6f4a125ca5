// Whether one of our windows is active, asked from an effect's thread while the main thread
// follows the focus.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QWindow>

#include <chrono>
#include <functional>
#include <future>

#include "app/live/application_state/ApplicationStateClientLive.h"

namespace dictova {
namespace {

using namespace std::chrono_literals;

// No event loop runs in this test, so events are handled here in slices of up to 20 ms. The
// condition is asked once more at the end, so success at the deadline still counts.
bool runUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        QGuiApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

TEST(ApplicationStateLive, FollowsTheFocusForCallersOnOtherThreads) {
    // Qt reads this when the application object is built, so it must be set before.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "application_state_tests";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    const ApplicationStateClient client = liveApplicationStateClient();
    // The main thread blocks in get() and handles no events meanwhile; an answer that needed the
    // main thread would hang here.
    const auto askFromAnotherThread = [&client] {
        return std::async(std::launch::async, [&client] { return client.isActive(); }).get();
    };
    EXPECT_FALSE(askFromAnotherThread());

    QWindow window;
    window.resize(100, 100);
    window.show();
    window.requestActivate();
    // Activation arrives as an event, so it has to be pumped first.
    ASSERT_TRUE(
        runUntil([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }));
    EXPECT_TRUE(askFromAnotherThread());
}

}  // namespace
}  // namespace dictova
