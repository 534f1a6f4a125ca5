// The session bus going away and a new one coming up at the same address, on a private bus, as
// the watch tells the program of it. GLib's main context is run here as the program's event
// loop runs it.
#include "platform/dbus/SessionBusWatch.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/log/LogCapture.h"
#include "support/Polling.h"
#include "support/SessionBus.h"

namespace dictova::testing {
namespace {

using namespace std::chrono_literals;
using Events = std::vector<std::string>;

// Short waits between looks, so a test does not sit out the program's.
constexpr SessionBusWatch::Timing quickTiming{50ms, 200ms};

class SessionBusWatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(bus.address().empty());
        bus.exportAddress();
    }

    SessionBusWatch::Handlers noting() {
        return {[this] { events.push_back("lost"); }, [this] { events.push_back("returned"); }};
    }

    // Runs the main context until `done` holds; whether it did within `timeout`.
    template <class Predicate>
    bool runUntil(Predicate&& done, std::chrono::milliseconds timeout = 10s) {
        return pollUntil(
            [&] {
                while (g_main_context_iteration(nullptr, FALSE)) {
                }
                return done();
            },
            timeout);
    }
    void runFor(std::chrono::milliseconds time) {
        runUntil([] { return false; }, time);
    }

    SessionBus bus;
    LogCapture log{LogCapture::Output::silenced};
    Events events;
};

TEST_F(SessionBusWatchTest, TellsOfEveryLossAndEveryReturn) {
    SessionBusWatch watch(noting(), quickTiming);
    ASSERT_TRUE(runUntil([&] { return watch.connected(); }));
    EXPECT_EQ(events, Events{});

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        bus.stop();
        EXPECT_TRUE(runUntil([&] { return events.size() == 2u * round - 1; }));
        runFor(600ms);  // several looks for a bus that is not there
        EXPECT_FALSE(watch.connected());
        ASSERT_TRUE(bus.restart());
        EXPECT_TRUE(runUntil([&] { return events.size() == 2u * round; }));
        EXPECT_TRUE(watch.connected());
    }
    EXPECT_EQ(events, (Events{"lost", "returned", "lost", "returned"}));
    EXPECT_EQ(log.count("Lost the session bus"), 2u);
    EXPECT_EQ(log.count("The session bus is back"), 2u);
}

TEST_F(SessionBusWatchTest, AWatchEndedWhileTheBusIsAwayStaysQuiet) {
    {
        SessionBusWatch watch(noting(), quickTiming);
        ASSERT_TRUE(runUntil([&] { return watch.connected(); }));
        bus.stop();
        ASSERT_TRUE(runUntil([&] { return !events.empty(); }));
        runFor(120ms);  // a look may be under way as the watch ends
    }
    ASSERT_TRUE(bus.restart());
    runFor(500ms);
    EXPECT_EQ(events, Events{"lost"});
}

// GLib's shared connection, which libraries take for themselves (the desktop's settings backend,
// libsecret), raises SIGTERM in the process when the bus closes it, unless told otherwise: once
// the program said so, none does, though nobody touched that connection.
TEST_F(SessionBusWatchTest, TheSharedConnectionClosingLeavesTheProgramRunning) {
    keepRunningWhenTheBusCloses();
    GDBusConnection* shared = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(shared, nullptr);
    ASSERT_TRUE(g_dbus_connection_get_exit_on_close(shared));
    // Runs after GLib's own handler, the one that would end the process.
    bool closed = false;
    g_signal_connect_after(
        shared, "closed",
        G_CALLBACK(+[](GDBusConnection*, gboolean, GError*, bool* flag) { *flag = true; }),
        &closed);
    bus.stop();
    EXPECT_TRUE(runUntil([&] { return closed; }));
    g_object_unref(shared);
}

}  // namespace
}  // namespace dictova::testing
