/*
 * Runs the sleep management client against private D-Bus buses, with fake screen saver and logind
 * services that write down the calls they get. The tests drive preventSleep and allowSleep and
 * compare those call lists: the screen saver on the session bus is asked first, and logind on the
 * system bus serves when there is no screen saver. Both bus addresses come from environment
 * variables, so these are set before a client is made. Where a log is captured it must stay empty,
 * since a refusal or an absent service is not something to report.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <vector>

#include "arch/IssueReporting.h"
#include "app/live/sleep_management/SleepManagementClientLive.h"
#include "core/log/LogCapture.h"
#include "support/FakeInhibitService.h"
#include "support/SessionBus.h"

namespace dictova {
namespace {

using testing::FakeInhibitService;
using testing::SessionBus;
using Calls = std::vector<std::string>;

// The expected call strings below spell this text out instead of building it from the constant, so
// changing it means changing them too.
constexpr const char* kReason = "Dictova Voice Recording";

TEST(SleepManagementClientTest, ARecordWithoutOperationsReportsEachCall) {
    IssueCapture issues;
    const auto client = SleepManagementClient::testValue();
    client.preventSleep(kReason);
    client.allowSleep();
    EXPECT_EQ(issues.messages(), (Calls{"Unimplemented: 'SleepManagementClient.preventSleep'",
                                        "Unimplemented: 'SleepManagementClient.allowSleep'"}));
}

// Points DBUS_SYSTEM_BUS_ADDRESS at a private bus for the test's life, so logind is the
// test's own (or absent), never the machine's.
class PrivateSystemBus {
  public:
    // bus_ is a member, so it is already constructed when this body asks for its address. The old
    // value is saved before it is overwritten.
    PrivateSystemBus() {
        if (const char* value = ::getenv("DBUS_SYSTEM_BUS_ADDRESS")) {
            previous_ = value;
        }
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", bus_.address().c_str(), 1);
    }
    // The body runs before bus_ is destroyed, so the variable stops pointing at the private bus
    // while that bus still exists.
    ~PrivateSystemBus() {
        if (previous_) {
            ::setenv("DBUS_SYSTEM_BUS_ADDRESS", previous_->c_str(), 1);
        } else {
            ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        }
    }
    // A copy would put the environment back a second time, when it is destroyed itself.
    PrivateSystemBus(const PrivateSystemBus&) = delete;
    PrivateSystemBus& operator=(const PrivateSystemBus&) = delete;

    const SessionBus& bus() const { return bus_; }

  private:
    SessionBus bus_;
    // Empty when the variable was not set at all, which is different from set to an empty string;
    // the destructor unsets it in the first case and writes the old text back in the second.
    std::optional<std::string> previous_;
};

// googletest builds a new fixture object for each test, so buses and captured log lines do not
// carry over from one test to the next. The buses start without any service on them; a test adds
// the fakes it wants, and leaving one out is how it plays a desktop without that service.
class SleepManagementClientLiveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp makes googletest skip the test body, so no test goes on to make
        // a client when a private bus did not come up.
        ASSERT_FALSE(sessionBus_.address().empty());
        ASSERT_FALSE(systemBus_.bus().address().empty());
        sessionBus_.exportAddress();
    }

    SessionBus sessionBus_;
    PrivateSystemBus systemBus_;
    LogCapture log_{LogCapture::Output::silenced};
};

TEST_F(SleepManagementClientLiveTest, ScreenSaverSequences) {
    struct Case {
        const char* name;
        std::vector<std::string> steps;  // a reason prevents, "" allows
        Calls calls;
    };
    // In the first case the second prevent must give cookie 1 back before asking again, so
    // UnInhibit(1) stands between the two Inhibit calls. It ends with cookie 2 still held, which
    // is why no UnInhibit(2) is listed.
    const std::vector<Case> cases{
        {"a second prevent releases the first before taking its own",
         {"first reason", kReason},
         {"Inhibit(Dictova, first reason) = 1", "UnInhibit(1)",
          "Inhibit(Dictova, Dictova Voice Recording) = 2"}},
        {"allowing twice releases once",
         {kReason, "", ""},
         {"Inhibit(Dictova, Dictova Voice Recording) = 1", "UnInhibit(1)"}},
        {"allowing with nothing held does nothing", {"", ""}, {}},
        {"a prevent after an allow takes a new inhibition",
         {kReason, "", kReason, ""},
         {"Inhibit(Dictova, Dictova Voice Recording) = 1", "UnInhibit(1)",
          "Inhibit(Dictova, Dictova Voice Recording) = 2", "UnInhibit(2)"}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Made anew for each case, so cookies count from 1 again and the call list holds this
        // case's calls alone.
        FakeInhibitService screenSaver(sessionBus_);
        ASSERT_TRUE(screenSaver.started());
        const auto client = SleepManagementClientLive::client();
        for (const auto& step : testCase.steps) {
            if (step.empty()) {
                client.allowSleep();
            } else {
                client.preventSleep(step);
            }
        }
        // Checked while the client is still alive. Its destruction gives a held inhibition back,
        // and in the first case that would add a call to the list.
        EXPECT_EQ(screenSaver.calls(), testCase.calls);
    }
    EXPECT_TRUE(log_.lines().empty());
}

TEST_F(SleepManagementClientLiveTest, AfterARefusedInhibitAllowDoesNothing) {
    // Both services are present here, so an empty logind list shows that it was passed over and
    // not merely absent.
    FakeInhibitService screenSaver(sessionBus_, {.refuseInhibit = true});
    FakeInhibitService logind(systemBus_.bus(), {.kind = FakeInhibitService::Kind::logind});
    ASSERT_TRUE(screenSaver.started());
    ASSERT_TRUE(logind.started());
    const auto client = SleepManagementClientLive::client();
    client.preventSleep(kReason);
    client.allowSleep();
    EXPECT_EQ(screenSaver.calls(), (Calls{"Inhibit(Dictova, Dictova Voice Recording) refused"}));
    // A screen saver that refuses has answered: logind does not overrule it.
    EXPECT_EQ(logind.calls(), Calls{});
    EXPECT_TRUE(log_.lines().empty());
}

TEST_F(SleepManagementClientLiveTest, WithoutAScreenSaverLogindHoldsAnIdleLock) {
    FakeInhibitService logind(systemBus_.bus(), {.kind = FakeInhibitService::Kind::logind});
    ASSERT_TRUE(logind.started());
    const auto client = SleepManagementClientLive::client();

    client.preventSleep("first reason");
    client.preventSleep(kReason);
    // A logind inhibitor lock is a file descriptor and ends when that is closed. No method call
    // marks the release, so the test waits for the fake to note it instead of reading the list at
    // once.
    ASSERT_TRUE(logind.waitForCall("Released(lock 1)"));
    client.allowSleep();
    ASSERT_TRUE(logind.waitForCall("Released(lock 2)"));
    EXPECT_EQ(logind.calls(),
              (Calls{"Inhibit(idle, Dictova, first reason, block) = lock 1", "Released(lock 1)",
                     "Inhibit(idle, Dictova, Dictova Voice Recording, block) = lock 2",
                     "Released(lock 2)"}));
    EXPECT_TRUE(log_.lines().empty());
}

TEST_F(SleepManagementClientLiveTest, TheLockIsHeldUntilReleased) {
    FakeInhibitService logind(systemBus_.bus(), {.kind = FakeInhibitService::Kind::logind});
    ASSERT_TRUE(logind.started());
    const auto client = SleepManagementClientLive::client();
    client.preventSleep(kReason);
    // Here the wait is expected to run out, so a passing test spends the full 500 ms on it. A
    // client that let go of the lock's descriptor as preventSleep returned would show up as a
    // release in that time.
    EXPECT_FALSE(logind.waitForCall("Released(lock 1)", std::chrono::milliseconds(500)));
    client.allowSleep();
    EXPECT_TRUE(logind.waitForCall("Released(lock 1)"));
}

TEST_F(SleepManagementClientLiveTest, WithNeitherServiceNothingHappensAndNothingIsSaid) {
    // Both buses are running but neither fake is on them, so the requests reach a bus and find no
    // service there. The second allowSleep checks that a prevent which obtained nothing leaves
    // nothing to release.
    const auto client = SleepManagementClientLive::client();
    client.preventSleep(kReason);
    client.allowSleep();
    client.allowSleep();
    EXPECT_TRUE(log_.lines().empty());
}

TEST(SleepManagementClientWithoutBusesTest, NothingHappensAndNothingIsSaid) {
    const char* names[] = {"DBUS_SESSION_BUS_ADDRESS", "DBUS_SYSTEM_BUS_ADDRESS"};
    // Unlike the test above, there is no bus to connect to: the path names a socket that does not
    // exist. Plain TEST is used so that the fixture's private buses are not started.
    for (const char* name : names) {
        ::setenv(name, "unix:path=/nonexistent/dictova-test-bus", 1);
    }
    LogCapture log(LogCapture::Output::silenced);
    const auto client = SleepManagementClientLive::client();
    client.preventSleep(kReason);
    client.allowSleep();
    EXPECT_TRUE(log.lines().empty());
}

// The session bus goes away and a new one comes up at the same address (the desktop restarted
// it): the next recording's inhibition goes to the screen saver on the new bus, not to logind as
// if the desktop had none.
TEST_F(SleepManagementClientLiveTest, AfterTheSessionBusReturnsTheScreenSaverIsAskedAgain) {
    struct Case {
        const char* name;
        bool duringARecording;  // else between two
    };
    for (const Case testCase : {Case{"between recordings", false}, Case{"during one", true}}) {
        SCOPED_TRACE(testCase.name);
        // Gives each round a fresh session bus, whatever the round before left on it.
        ASSERT_TRUE(sessionBus_.restart());
        FakeInhibitService logind(systemBus_.bus(), {.kind = FakeInhibitService::Kind::logind});
        ASSERT_TRUE(logind.started());
        // One client lives through both lifetimes of the bus; a new one after the restart would
        // not show that an existing client finds its way back.
        const auto client = SleepManagementClientLive::client();
        {
            FakeInhibitService screenSaver(sessionBus_);
            ASSERT_TRUE(screenSaver.started());
            client.preventSleep(kReason);
            // In the "during one" round this is skipped, so the client still holds cookie 1 when
            // the bus stops.
            if (!testCase.duringARecording) {
                client.allowSleep();
            }
            // Stopped while the fake is still registered, so the service vanishes together with
            // its bus. The fake itself goes at the end of the block, before the new one is made.
            sessionBus_.stop();
        }
        // The cookie's bus is gone: nothing to give back, nothing to report.
        client.allowSleep();

        ASSERT_TRUE(sessionBus_.restart());
        FakeInhibitService screenSaver(sessionBus_);
        ASSERT_TRUE(screenSaver.started());
        client.preventSleep(kReason);
        client.allowSleep();
        // The new fake counts from 1 again, the same number as the lost cookie. If the client
        // still gave the old one back after the restart, a further UnInhibit(1) would appear in
        // this list.
        EXPECT_EQ(screenSaver.calls(),
                  (Calls{"Inhibit(Dictova, Dictova Voice Recording) = 1", "UnInhibit(1)"}));
        // Covers the whole round, including the time when the session bus was down.
        EXPECT_EQ(logind.calls(), Calls{});
    }
    EXPECT_TRUE(log_.lines().empty());
}

TEST_F(SleepManagementClientLiveTest, AClientThatGoesAwayGivesItsInhibitionBack) {
    FakeInhibitService screenSaver(sessionBus_);
    ASSERT_TRUE(screenSaver.started());
    {
        // The inner block ends the client's life without an allowSleep, so the UnInhibit expected
        // below can only come from its destruction. The fake is declared outside and is still
        // there to record it.
        const auto client = SleepManagementClientLive::client();
        client.preventSleep(kReason);
    }
    EXPECT_EQ(screenSaver.calls(),
              (Calls{"Inhibit(Dictova, Dictova Voice Recording) = 1", "UnInhibit(1)"}));
}

}  // namespace
}  // namespace dictova
