/*
 * Checks PermissionClient at three levels: the test value that reports an issue for each call, the
 * live client on probes the test controls, and the live probes against real Xvfb and PulseAudio
 * processes. In the fixture, data runs from atomic flags through probe lambdas into
 * PermissionClientLive and comes back as statuses, recorded help requests and captured log lines.
 * The probe tests leave the client out and read the granted flag directly, with unreachable
 * addresses for the negative cases. Log lines are often compared as whole lists, so the capture
 * has to be cleared before the calls under test.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/LiveClients.h"
#include "arch/IssueReporting.h"
#include "clients/permission/PermissionClientLive.h"
#include "core/log/DictovaLog.h"
#include "support/XvfbServer.h"

extern char** environ;

namespace dictova {
namespace {

using namespace std::chrono_literals;

// The calls below run in the order of the expected list, because messages() is compared as a whole
// vector. Moving a call means moving its message too.
TEST(PermissionClientTest, TheTestValueReportsEachCall) {
    IssueCapture issues;
    PermissionClient client = PermissionClient::testValue();
    EXPECT_EQ(client.microphoneStatus(), PermissionStatus::notDetermined);
    EXPECT_EQ(client.accessibilityStatus(), PermissionStatus::notDetermined);
    EXPECT_EQ(client.inputMonitoringStatus(), PermissionStatus::notDetermined);
    EXPECT_FALSE(client.requestMicrophone());
    client.registerAccessibility();
    client.requestAccessibility();
    EXPECT_FALSE(client.requestInputMonitoring());
    client.openMicrophoneSettings();
    client.openAccessibilitySettings();
    client.openInputMonitoringSettings();
    auto stream = client.observeAppActivation();
    // ASSERT ends the test on a null stream, which the next lines would dereference.
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(stream->isFinished());
    EXPECT_EQ(stream->next(), std::nullopt);

    const std::vector<std::string> expected{
        "Unimplemented: 'PermissionClient.microphoneStatus'",
        "Unimplemented: 'PermissionClient.accessibilityStatus'",
        "Unimplemented: 'PermissionClient.inputMonitoringStatus'",
        "Unimplemented: 'PermissionClient.requestMicrophone'",
        "Unimplemented: 'PermissionClient.registerAccessibility'",
        "Unimplemented: 'PermissionClient.requestAccessibility'",
        "Unimplemented: 'PermissionClient.requestInputMonitoring'",
        "Unimplemented: 'PermissionClient.openMicrophoneSettings'",
        "Unimplemented: 'PermissionClient.openAccessibilitySettings'",
        "Unimplemented: 'PermissionClient.openInputMonitoringSettings'",
        "Unimplemented: 'PermissionClient.observeAppActivation'",
    };
    EXPECT_EQ(issues.messages(), expected);
}

// Live client on probes whose answers the test sets.
class PermissionClientLiveTest : public ::testing::Test {
  protected:
    // The probes read the flags through this at call time, so a test changes an answer by
    // assigning a flag and keeps the same client. Two of them also count their calls, which lets a
    // test prove that a request really asked again.
    PermissionClientLiveTest() {
        PermissionProbes probes;
        probes.microphone = [this] { return PermissionProbeResult{microphone, "probe"}; };
        probes.accessibility = [this] {
            ++accessibilityProbes;
            return PermissionProbeResult{accessibility, "probe"};
        };
        probes.inputMonitoring = [this] {
            ++inputProbes;
            return PermissionProbeResult{inputMonitoring, "XInput2 raw events"};
        };
        // Help is recorded here in call order instead of being displayed, so tests can compare
        // both which texts were asked for and how often.
        live = PermissionClientLive::create(probes,
                                            [this](PermissionHelp help) { shown.push_back(help); });
        client = PermissionClientLive::client(live);
    }

    // Declared ahead of the client so that it already captures when the constructor body creates
    // the live object; the line about initializing PermissionClient is logged that early.
    LogCapture capture{LogCapture::Output::silenced};
    ScopedPrivateLogging showValues{true};
    std::atomic<bool> microphone{false}, accessibility{false}, inputMonitoring{false};
    std::atomic<int> accessibilityProbes{0}, inputProbes{0};
    std::vector<PermissionHelp> shown;
    // Members are destroyed in reverse order, so client and live go before the flags, counters and
    // vector that their callbacks reach through this. Keep them below those members.
    std::shared_ptr<PermissionClientLive> live;
    PermissionClient client;
};

TEST_F(PermissionClientLiveTest, StatusesFollowTheProbesAndNeverShowAnything) {
    struct Row {
        bool granted;
        PermissionStatus status;
    };
    for (const Row row :
         {Row{true, PermissionStatus::granted}, Row{false, PermissionStatus::denied}}) {
        // Assignment runs from right to left and an atomic's operator= returns the plain bool, so
        // all three flags take row.granted.
        microphone = accessibility = inputMonitoring = row.granted;
        EXPECT_EQ(client.microphoneStatus(), row.status);
        EXPECT_EQ(client.accessibilityStatus(), row.status);
        EXPECT_EQ(client.inputMonitoringStatus(), row.status);
    }
    EXPECT_TRUE(shown.empty());
    // Both rows have run by now, so the log holds a granted and a denied line for each permission;
    // these checks pick samples from either pass.
    EXPECT_TRUE(capture.contains(LogLevel::info, "Permissions", "Microphone status: denied"));
    EXPECT_TRUE(capture.contains(LogLevel::info, "Permissions", "Accessibility status: granted"));
    EXPECT_TRUE(
        capture.contains("Input monitoring status: granted (IOHIDAccess: XInput2 raw events)"));
    EXPECT_TRUE(capture.contains(LogLevel::debug, "Permissions",
                                 "Initializing PermissionClient, setting up app activation "
                                 "observers"));
}

TEST_F(PermissionClientLiveTest, RequestsProbeAgainAndShowHelpInsteadOfSettingsPages) {
    // Drops the line logged during construction, which would otherwise lead the exact list
    // compared below.
    capture.clear();
    inputMonitoring = true;
    EXPECT_TRUE(client.requestInputMonitoring());
    // The counter started at zero with this fixture, so one means that neither creating the client
    // nor anything but the request ran this probe.
    EXPECT_EQ(inputProbes, 1);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(capture.lines("Permissions"),
              (std::vector<std::string>{"Requesting input monitoring permission...",
                                        "Input monitoring permission granted: true"}));

    capture.clear();
    inputMonitoring = false;
    EXPECT_FALSE(client.requestInputMonitoring());
    // Comparing the whole vector also proves that the help was asked for just once.
    EXPECT_EQ(shown, std::vector<PermissionHelp>{PermissionHelp::inputMonitoring});
    EXPECT_EQ(capture.lines("Permissions"),
              (std::vector<std::string>{"Requesting input monitoring permission...",
                                        "Input monitoring not granted, opening Settings...",
                                        "Opening input monitoring settings in System "
                                        "Preferences..."}));

    // Accessibility requests always end on the help text, granted or not.
    shown.clear();
    capture.clear();
    accessibility = true;
    client.requestAccessibility();
    EXPECT_EQ(shown, std::vector<PermissionHelp>{PermissionHelp::accessibility});
    EXPECT_EQ(capture.lines("Permissions"),
              (std::vector<std::string>{"Requesting accessibility permission...",
                                        "Opening accessibility settings in System "
                                        "Preferences..."}));

    shown.clear();
    // Taken as a starting point so that the check does not depend on how many probes
    // requestAccessibility made above.
    const int probes = accessibilityProbes;
    client.registerAccessibility();
    EXPECT_EQ(accessibilityProbes, probes + 1);
    EXPECT_TRUE(shown.empty());

    capture.clear();
    microphone = false;
    // Unlike input monitoring, a denied microphone request shows no help and logs no line about
    // settings.
    EXPECT_FALSE(client.requestMicrophone());
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(capture.lines("Permissions"),
              (std::vector<std::string>{"Requesting microphone permission...",
                                        "Microphone permission granted: false"}));

    client.openMicrophoneSettings();
    client.openAccessibilitySettings();
    client.openInputMonitoringSettings();
    EXPECT_EQ(shown, (std::vector<PermissionHelp>{PermissionHelp::microphone,
                                                  PermissionHelp::accessibility,
                                                  PermissionHelp::inputMonitoring}));
    for (auto help : shown) {
        EXPECT_FALSE(permissionHelpText(help).empty());
    }
}

TEST_F(PermissionClientLiveTest, ActivationEventsWaitForTheirOneReader) {
    // Both events are sent before anyone observes, so the stream has to hold them until the first
    // next().
    live->applicationDidBecomeActive();
    live->applicationWillResignActive();
    auto first = client.observeAppActivation();
    // Both calls return the same stream, so two holders would take events from one queue and not
    // each get a copy.
    EXPECT_EQ(first, client.observeAppActivation());
    EXPECT_EQ(first->next(100ms), AppActivation::didBecomeActive);
    EXPECT_EQ(first->next(100ms), AppActivation::willResignActive);
    // The queue is empty by now and the stream is still open, so this wait runs out; it is kept
    // short because the full time is spent.
    EXPECT_EQ(first->next(10ms), std::nullopt);
    EXPECT_TRUE(capture.contains(LogLevel::debug, "Permissions", "App became active"));
    EXPECT_TRUE(capture.contains(LogLevel::debug, "Permissions", "App will resign active"));
}

TEST(PermissionProbeTest, XServerGrantsWhatItOffers) {
    testing::XvfbServer full;
    // This server runs without the XTEST extension, to show which of the two permissions depends
    // on it.
    testing::XvfbServer withoutXTest({"-extension", "XTEST"});
    ASSERT_FALSE(full.display().empty());
    ASSERT_FALSE(withoutXTest.display().empty());
    struct Row {
        std::string display;
        bool accessibility, inputMonitoring;
    };
    // Without XTEST accessibility is denied while input monitoring stays granted. The last row
    // needs a display number that no server uses, and there both are denied.
    const Row rows[] = {{full.display(), true, true},
                        {withoutXTest.display(), false, true},
                        {":4099", false, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.display);
        auto probes = livePermissionProbes(row.display, "unix:/nonexistent/socket");
        EXPECT_EQ(probes.accessibility().granted, row.accessibility);
        EXPECT_EQ(probes.inputMonitoring().granted, row.inputMonitoring);
    }
}

// A private PulseAudio daemon on a socket of its own.
class PrivateSoundServer {
  public:
    // Writes a configuration into a fresh folder, starts the daemon on it and waits for its
    // socket. A failed start is not thrown, so callers must ask running() first.
    PrivateSoundServer() {
        // mkdtemp replaces the X characters in place, so this has to be a writable array.
        char pattern[] = "/tmp/dictova-pulse-XXXXXX";
        folder_ = ::mkdtemp(pattern);
        std::filesystem::create_directories(folder_ / "home");
        std::filesystem::create_directories(folder_ / "run");
        socket_ = folder_ / "native";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the daemon reads it. Anonymous access spares the client a cookie, and the null sink
        // needs no sound hardware.
        std::ofstream(folder_ / "default.pa")
            << "load-module module-native-protocol-unix socket=" << socket_.string()
            << " auth-anonymous=1\nload-module module-null-sink\n";
        const std::string config = (folder_ / "default.pa").string();
        const std::string home = "HOME=" + (folder_ / "home").string();
        const std::string runtime = "XDG_RUNTIME_DIR=" + (folder_ / "run").string();
        // Skipping the default script leaves just the modules written above. The daemon stays in
        // the foreground so that pid_ is its own process, and it does not exit while idle.
        std::vector<std::string> arguments{"pulseaudio",
                                           "-n",
                                           "-F",
                                           config,
                                           "--daemonize=no",
                                           "--exit-idle-time=-1",
                                           "--disable-shm=yes",
                                           "--use-pid-file=no",
                                           "--log-target=stderr",
                                           "--log-level=0"};
        // The pointers refer into the strings of arguments, which must stay alive and unchanged
        // until the spawn; the list ends with a null pointer.
        std::vector<char*> argv;
        for (auto& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        // The child receives just these three variables, so sound settings of the user's session
        // do not reach it.
        std::vector<std::string> environment{home, runtime, "PATH=/usr/bin:/bin"};
        std::vector<char*> envp;
        for (auto& entry : environment) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // The result is an error number, and pid_ is not reliable after a failure, so it is put
        // back to -1 for running() and the destructor.
        if (posix_spawnp(&pid_, "pulseaudio", &actions, nullptr, argv.data(), envp.data()) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        // Waits for at most 100 times 50 ms, about five seconds, and stops as soon as the socket
        // exists.
        for (int attempt = 0; attempt < 100 && !std::filesystem::exists(socket_); ++attempt) {
            std::this_thread::sleep_for(50ms);
        }
    }
    ~PrivateSoundServer() {
        // With -1 kill would signal every process it may reach, so a failed start must not get
        // here.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            // Waiting reaps the child and makes sure it has ended before its folder is removed.
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        // The overload with an error code reports instead of throwing, which a destructor must not
        // do.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    bool running() const { return pid_ > 0 && std::filesystem::exists(socket_); }
    std::string server() const { return "unix:" + socket_.string(); }

  private:
    pid_t pid_ = -1;
    std::filesystem::path folder_;
    std::filesystem::path socket_;
};

TEST(PermissionProbeTest, MicrophoneIsGrantedWhenTheSoundServerAcceptsUs) {
    EXPECT_FALSE(livePermissionProbes(":4099", "unix:/nonexistent/socket").microphone().granted);
    PrivateSoundServer sound;
    ASSERT_TRUE(sound.running());
    // The display is unreachable on purpose: the microphone answer must come from the sound server
    // alone.
    const auto probe = livePermissionProbes(":4099", sound.server()).microphone();
    EXPECT_TRUE(probe.granted) << probe.detail;
}

}  // namespace
}  // namespace dictova
