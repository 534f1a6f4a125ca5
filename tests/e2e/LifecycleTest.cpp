// The real program when its surroundings misbehave: a quit right after a hotkey press that found
// no model, programs that connect to its instance socket and never speak, the X server and the
// session bus going away under it (and the bus coming back). Each run is bounded by the test's
// timeout (a hang fails it) and by the memory the program may take.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/DictationRun.h"
#include "support/ChildProcess.h"
#include "support/FakeInhibitService.h"
#include "support/FakeMprisPlayer.h"
#include "support/FakeStatusNotifierWatcher.h"
#include "support/LoopbackHttpServer.h"
#include "support/Polling.h"
#include "support/TemporaryFolder.h"

// Last: Xlib's macros clash with other headers.
#include <X11/keysym.h>

namespace dictova::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Generous for a loaded machine: the program idles far below it.
constexpr long memoryBoundKiB = 1024 * 1024;

// The most the program's resident memory has been, from /proc; -1 once it is gone.
long peakMemoryKiB(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

std::size_t openDescriptors(int pid) {
    std::error_code error;
    const fs::directory_iterator entries("/proc/" + std::to_string(pid) + "/fd", error);
    return error ? 0 : static_cast<std::size_t>(std::distance(entries, fs::directory_iterator()));
}

// A connection to the unix socket `path` that sends nothing; -1 when none could be made in time.
int connectSilently(const fs::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    // A server that stopped accepting must not hold the test up.
    const timeval limit{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The other end closed the connection.
bool closedByPeer(int fd) {
    pollfd entry{fd, POLLIN, 0};
    char byte = 0;
    return ::poll(&entry, 1, 0) == 1 && ::recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
}

HotKey controlOptionD() {
    return HotKey{Key::d, Modifiers{Modifier::control, Modifier::option}};
}

class LifecycleTest : public ::testing::Test {
  protected:
    ~LifecycleTest() override {
        if (HasFailure()) {
            std::cerr << "--- program log ---\n" << run.session().log() << "\n";
        }
    }

    void startProgram(const std::map<std::string, std::optional<std::string>>& environment = {},
                      bool openProbe = true) {
        ASSERT_EQ(run.start(environment, openProbe), "");
        pid = run.session().pid();
        ASSERT_GT(pid, 0);
    }

    // Asks the program to quit as a logout does; it must be gone well within its bounds.
    void expectQuitOnSignal() {
        ASSERT_GT(pid, 0);
        expectMemoryBounded();
        ::kill(pid, SIGTERM);
        const auto status = run.session().waitForExit(10s);
        ASSERT_TRUE(status.has_value()) << "the program ignored SIGTERM";
        EXPECT_EQ(*status, 0);
    }

    void expectMemoryBounded() {
        const long peak = peakMemoryKiB(pid);
        EXPECT_GT(peak, 0);
        EXPECT_LT(peak, memoryBoundKiB) << "the program grew to " << peak << " KiB";
    }

    // A cloud vendor on loopback that hears every upload and answers with `text`, and the key
    // the program reads from the keyring before each upload.
    void useCloudVendor(LoopbackHttpServer& vendor, const std::string& text,
                        RecordingAudioBehavior behavior = RecordingAudioBehavior::doNothing) {
        vendor.route("POST", "/v1/audio/transcriptions",
                     ScriptedResponse{.status = 200,
                                      .body = R"({"text":")" + text + R"("})",
                                      .contentType = "application/json"});
        ASSERT_TRUE(run.session().keyring().store(
            "OpenAI key", "sk-e2e-secret",
            {{"service", "com.dictova.macos"}, {"account", "dictova_openai_key"}}));
        run.writeSettings([behavior](DictovaSettings& s) {
            s.transcriptionMode = "cloud";
            s.cloudTranscriptionVendor = "openai";
            s.cloudTranscriptionModel = "gpt-4o-transcribe";
            s.recordingAudioBehavior = behavior;
        });
    }

    // One dictation with the default hotkey; true once the history holds `entries` entries.
    bool dictate(std::size_t entries) {
        run.dictate({XK_Alt_L}, DictationRun::phraseSpeech(3));
        return run.waitForHistoryEntries(entries, 30s);
    }

    // The session bus goes: the program notices and is still there 2 s later. Returns the log
    // mark from before the loss.
    std::size_t loseTheBusAndStay() {
        auto& session = run.session();
        const std::size_t mark = session.log().size();
        session.bus().stop();
        EXPECT_TRUE(session.waitForLog("Lost the session bus", 10s, mark));
        std::this_thread::sleep_for(2s);
        EXPECT_TRUE(session.running()) << "the program ended with the bus";
        return mark;
    }

    // The X server goes away while the hotkey is held, or right after the text was typed: the
    // documents are kept, the sound and the players are as they were, and the program ends with
    // an error status of its own.
    void expectDisplayLossHandled(RecordingAudioBehavior behavior, bool afterTheText) {
        auto& session = run.session();
        FakeMprisPlayer player(session.bus(), {.name = "e2e"});
        ASSERT_TRUE(player.started());
        ASSERT_EQ(session.pulse().pactl({"set-sink-volume", "@DEFAULT_SINK@", "70%"}).exitStatus,
                  0);
        const std::string text = "Kept before the display went.";
        LoopbackHttpServer vendor;
        ASSERT_NO_FATAL_FAILURE(useCloudVendor(vendor, text, behavior));
        const std::string settings = readFile(session.dataFolder() / "dictova_settings.json");
        ASSERT_NO_FATAL_FAILURE(startProgram({{"DICTOVA_OPENAI_BASE_URL", vendor.baseURL()}}));

        const std::size_t mark = session.log().size();
        run.keyboard().press(XK_Alt_L);
        ASSERT_TRUE(session.waitForLog("Recording started", 10s, mark));
        run.speaker().say(DictationRun::phraseSpeech(3));
        if (behavior == RecordingAudioBehavior::mute) {
            EXPECT_TRUE(
                pollUntil([&] { return session.pulse().sinkVolumePercent() == 0; }, 10s, 50ms));
        } else {
            EXPECT_TRUE(pollUntil([&] { return player.status() == "Paused"; }, 10s, 50ms));
        }
        if (afterTheText) {
            run.speaker().waitUntilSaid();
            run.keyboard().release(XK_Alt_L);
            EXPECT_TRUE(run.probe().waitForText(text, 30s));
        }
        expectMemoryBounded();

        session.xvfb().stop();
        const auto status = session.waitForExit(20s);
        ASSERT_TRUE(status.has_value()) << "the program kept running without its display";
        EXPECT_EQ(*status, 1) << "not the lost display's own exit (128 + signal when killed)";
        EXPECT_NE(session.log().find("Lost the X display", mark), std::string::npos);
        EXPECT_EQ(session.pulse().sinkVolumePercent(), 70) << "the output stayed silenced";
        EXPECT_EQ(player.status(), "Playing") << "the player stayed paused";
        EXPECT_EQ(readFile(session.dataFolder() / "dictova_settings.json"), settings);
        if (afterTheText) {
            const auto history = run.history().history;
            ASSERT_EQ(history.size(), 1u);
            EXPECT_EQ(history.front().text, text);
        }
    }

    DictationRun run;
    int pid = 0;
};

TEST_F(LifecycleTest, QuitRightAfterAHotkeyPressWithoutAModelEndsPromptly) {
    // Local transcription with a model that was never downloaded.
    run.writeSettings([](DictovaSettings& s) {
        s.transcriptionMode = "local";
        s.selectedModel = "small";
        s.hotkey = controlOptionD();
    });
    ASSERT_NO_FATAL_FAILURE(startProgram({}, false));
    const std::size_t mark = run.session().log().size();
    run.keyboard().press(XK_Control_L);
    run.keyboard().press(XK_Alt_L);
    run.keyboard().tap(XK_d);
    run.keyboard().release(XK_Alt_L);
    run.keyboard().release(XK_Control_L);
    ASSERT_TRUE(run.session().waitForLog("Model missing", 20s, mark));
    expectQuitOnSignal();
}

TEST_F(LifecycleTest, SilentConnectionsToTheInstanceSocketAreClosed) {
    ASSERT_NO_FATAL_FAILURE(startProgram({}, false));
    const fs::path socket = run.session().instanceSocket();
    ASSERT_FALSE(socket.empty()) << "the program does not listen for other launches";

    // More connections than the program may have descriptors, none of which says a word.
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    const rlimit previous = limit;
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 4096);
    ::setrlimit(RLIMIT_NOFILE, &limit);
    const std::size_t wanted = std::min<std::size_t>(1100, limit.rlim_cur - 64);
    std::vector<int> silent;
    std::size_t mostDescriptors = 0;
    for (std::size_t i = 0; i < wanted; ++i) {
        const int fd = connectSilently(socket);
        if (fd >= 0) {
            silent.push_back(fd);
        }
        if (i % 100 == 0) {
            mostDescriptors = std::max(mostDescriptors, openDescriptors(pid));
        }
    }
    EXPECT_GE(silent.size(), wanted / 2) << "the program stopped taking connections";
    EXPECT_TRUE(pollUntil(
        [&] {
            mostDescriptors = std::max(mostDescriptors, openDescriptors(pid));
            return std::all_of(silent.begin(), silent.end(), closedByPeer);
        },
        20s, 100ms))
        << "silent connections stayed open";
    EXPECT_LT(mostDescriptors, 400u) << "the program held " << mostDescriptors << " descriptors";
    for (const int fd : silent) {
        ::close(fd);
    }
    ::setrlimit(RLIMIT_NOFILE, &previous);

    // A later launch is still answered, and leaves at once.
    ChildProcess::Options options;
    options.arguments = {DICTOVA_PROGRAM};
    options.environment = run.session().environment();
    ChildProcess second(std::move(options));
    EXPECT_EQ(second.waitForExit(20s), std::optional<int>(0));
    expectQuitOnSignal();
}

TEST_F(LifecycleTest, LosingTheDisplayDuringARecordingRestoresTheSound) {
    expectDisplayLossHandled(RecordingAudioBehavior::mute, false);
}

TEST_F(LifecycleTest, LosingTheDisplayRightAfterADictationKeepsItsEntry) {
    expectDisplayLossHandled(RecordingAudioBehavior::pauseMedia, true);
}

TEST_F(LifecycleTest, LosingTheSessionBusKeepsTheProgramRunningUntilTheBusReturns) {
    LoopbackHttpServer vendor;
    ASSERT_NO_FATAL_FAILURE(useCloudVendor(vendor, "The vendor heard this."));
    ASSERT_NO_FATAL_FAILURE(startProgram({{"DICTOVA_OPENAI_BASE_URL", vendor.baseURL()}}));
    auto& session = run.session();
    ASSERT_TRUE(dictate(1));

    // The keyring daemon restarts once (a desktop brings a crashed one back), and the key is
    // still read from it.
    ASSERT_TRUE(session.keyring().restart());
    ASSERT_TRUE(dictate(2));

    // Then the bus goes.
    loseTheBusAndStay();
    ASSERT_TRUE(session.running());

    // A bus at the same address, with the keyring on it: the key is read again.
    ASSERT_TRUE(session.bus().restart());
    ASSERT_TRUE(session.keyring().restart());
    EXPECT_TRUE(dictate(3));
    const auto requests = vendor.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests.back().header("Authorization"), "Bearer sk-e2e-secret");
    expectQuitOnSignal();
}

// Whether a thread of process `pid` is named `name` (in /proc, as the process named it).
bool hasThread(int pid, const std::string& name) {
    std::error_code error;
    for (const auto& task :
         fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        if (readFile(task.path() / "comm") == name + "\n") {
            return true;
        }
    }
    return false;
}

// A desktop session as most people have it: nothing has asked the keyring yet (no cloud key to
// look for), while the desktop's settings backend (dconf), which the program reads for the
// animations and the sound theme, holds GLib's shared session connection from its own thread.
// The bus goes, comes back, and goes again: the program stays, and dictates after each return.
TEST_F(LifecycleTest, LosingTheSessionBusBeforeAnyKeyringCallKeepsTheProgramRunning) {
    run.writeSettings([](DictovaSettings& s) {
        s.transcriptionMode = "system";
        s.systemTranscriptionLocale = "en-US";
    });
    ASSERT_NO_FATAL_FAILURE(startProgram());
    auto& session = run.session();
    ASSERT_TRUE(pollUntil([&] { return hasThread(pid, "dconf worker"); }, 10s, 50ms))
        << "the desktop's settings backend (dconf) never connected to the bus";

    for (std::size_t loss = 1; loss <= 2; ++loss) {
        SCOPED_TRACE(loss);
        const std::size_t mark = loseTheBusAndStay();
        ASSERT_TRUE(session.running());
        ASSERT_TRUE(session.bus().restart());
        EXPECT_TRUE(session.waitForLog("The session bus is back", 30s, mark));
        EXPECT_TRUE(dictate(loss));
    }
    expectQuitOnSignal();
}

// A desktop whose panel shows tray icons over the session bus loses the bus and starts a new one
// at the same address, its panel, screen saver and a media player on it again: the tray icon and
// its menu reach the new panel, and the next dictation keeps the display awake through the new
// screen saver, pauses the new player and reads the key again.
TEST_F(LifecycleTest, TheTrayAndTheDesktopServicesFollowTheSessionBusToItsReturn) {
    using Calls = std::vector<std::string>;
    const Calls oneRecording{"Inhibit(Dictova, Dictova Voice Recording) = 1", "UnInhibit(1)"};
    auto& session = run.session();
    auto panel = std::make_unique<FakeStatusNotifierWatcher>(session.bus());
    ASSERT_TRUE(panel->started());
    auto screenSaver = std::make_unique<FakeInhibitService>(session.bus());
    ASSERT_TRUE(screenSaver->started());
    LoopbackHttpServer vendor;
    ASSERT_NO_FATAL_FAILURE(
        useCloudVendor(vendor, "The vendor heard this.", RecordingAudioBehavior::pauseMedia));
    ASSERT_NO_FATAL_FAILURE(startProgram({{"DICTOVA_OPENAI_BASE_URL", vendor.baseURL()}}));
    ASSERT_TRUE(panel->waitForItems(1, 20s)) << "the tray icon never docked in the panel";
    const std::string item = panel->items().front();
    EXPECT_NE(item.find(": Dictova: "), std::string::npos) << item;
    EXPECT_NE(item.find("|Quit"), std::string::npos) << item;
    ASSERT_TRUE(dictate(1));
    EXPECT_TRUE(screenSaver->waitForCall("UnInhibit(1)"));
    EXPECT_EQ(screenSaver->calls(), oneRecording);

    const std::size_t mark = session.log().size();
    session.bus().stop();
    panel.reset();
    screenSaver.reset();
    EXPECT_TRUE(session.waitForLog("Lost the session bus", 10s, mark));

    ASSERT_TRUE(session.bus().restart());
    ASSERT_TRUE(session.keyring().restart());
    panel = std::make_unique<FakeStatusNotifierWatcher>(session.bus());
    ASSERT_TRUE(panel->started());
    screenSaver = std::make_unique<FakeInhibitService>(session.bus());
    ASSERT_TRUE(screenSaver->started());
    FakeMprisPlayer player(session.bus(), {.name = "e2e"});
    ASSERT_TRUE(player.started());
    ASSERT_TRUE(panel->waitForItems(1, 30s)) << "the tray icon stayed away from the new panel";
    const std::string returned = panel->items().front();
    EXPECT_NE(returned.find(": Dictova: "), std::string::npos) << returned;
    EXPECT_NE(returned.find("|Quit"), std::string::npos) << returned;

    const std::size_t before = session.log().size();
    run.keyboard().press(XK_Alt_L);
    ASSERT_TRUE(session.waitForLog("Recording started", 10s, before));
    run.speaker().say(DictationRun::phraseSpeech(3));
    EXPECT_TRUE(pollUntil([&] { return player.status() == "Paused"; }, 10s, 50ms))
        << "the player on the new bus went on playing";
    run.speaker().waitUntilSaid();
    run.keyboard().release(XK_Alt_L);
    EXPECT_TRUE(run.waitForHistoryEntries(2, 30s));
    EXPECT_TRUE(pollUntil([&] { return player.status() == "Playing"; }, 10s, 50ms));
    EXPECT_TRUE(screenSaver->waitForCall("UnInhibit(1)"));
    EXPECT_EQ(screenSaver->calls(), oneRecording) << "the display was left to sleep";
    const auto requests = vendor.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests.back().header("Authorization"), "Bearer sk-e2e-secret");
    EXPECT_EQ(panel->items().size(), 1u) << "the tray icon docked more than once";
    expectQuitOnSignal();
}

}  // namespace
}  // namespace dictova::testing
