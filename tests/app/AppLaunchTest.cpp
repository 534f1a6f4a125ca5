// The real program on a private display with a temporary home, a tray host, a private session
// bus and sound server: which windows the start shows, the tray icon, a second launch, quitting,
// the paste-last-transcript shortcut typed with XTest, and the move into ~/Applications.
#include <gtest/gtest.h>

#include <QImage>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/json/Json.h"
#include "features/shared/SharedKeys.h"
#include "support/ChildProcess.h"
#include "support/Polling.h"
#include "support/PulseAudioServer.h"
#include "support/SessionBus.h"
#include "support/TemporaryFolder.h"
#include "support/TextProbe.h"
#include "support/TrayHost.h"
#include "support/XvfbServer.h"

// Last: Xlib defines names (None, Bool, Status) that other headers use.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace dictova::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A copy of what the server said at the time of the walk, so it stays readable after the window
// has gone. When a query fails, the fields keep these defaults, and a window with no instance name
// matches none of the fixture's searches.
struct WindowInfo {
    Window id = 0;
    Window parent = 0;
    std::string instance;
    std::string windowClass;
    int width = 0;
    int height = 0;
    bool viewable = false;
};

// Walks the tree depth first and appends a window before its children. The parent comes from the
// recursion itself, so it is known even for a window that vanishes before it is asked about.
void collect(Display* display, Window window, Window parent, std::vector<WindowInfo>& out) {
    WindowInfo info;
    info.id = window;
    info.parent = parent;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes)) {
        info.width = attributes.width;
        info.height = attributes.height;
        // IsViewable also requires every ancestor to be mapped, so a mapped window inside a hidden
        // one counts as hidden.
        info.viewable = attributes.map_state == IsViewable;
    }
    XClassHint hint;
    if (XGetClassHint(display, window, &hint)) {
        // The instance half of WM_CLASS is what the fixture compares with "dictova" to tell the
        // program's windows from others on the display.
        info.instance = hint.res_name ? hint.res_name : "";
        info.windowClass = hint.res_class ? hint.res_class : "";
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    out.push_back(info);
    Window root = 0;
    Window up = 0;
    Window* children = nullptr;
    unsigned count = 0;
    // Xlib allocates the child list and the caller frees it, which has to wait until the recursion
    // has read the last entry.
    if (XQueryTree(display, window, &root, &up, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) {
            collect(display, children[i], window, out);
        }
        XFree(children);
    }
}

// Members are built in declaration order before the constructor body runs, so the X server is
// there when the connection is opened. They are destroyed after the destructor body, so the
// servers and the temporary home outlast the programs, the tray and the connection that use them.
class AppLaunchTest : public ::testing::Test {
  protected:
    AppLaunchTest() {
        // Windows come and go while the tree is walked; a query about one that just went is
        // no failure of the program.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        // Null when the connection fails. A constructor cannot use ASSERT to stop the test, so the
        // tests check the pointer first.
        display = XOpenDisplay(xvfb.display().c_str());
        ::chmod(runtime.path().c_str(), 0700);
        dataFolder = home.path() / ".local" / "share" / "com.dictova.macos";
        fs::create_directories(dataFolder);
    }
    ~AppLaunchTest() override {
        // Goes first so that the process objects are gone before their logs are printed; left to
        // member destruction, they would be dropped after the logs had been read.
        programs.clear();
        // A launch that went wrong is explained by the program's own log.
        if (HasFailure()) {
            for (std::size_t i = 0; i < launches; ++i) {
                std::ifstream log(logPath(i));
                std::cerr << "--- program log " << i << " ---\n" << log.rdbuf() << "\n";
            }
        }
        // The tray and the connection are let go here, while the X server member still exists.
        tray.reset();
        if (display) {
            XCloseDisplay(display);
        }
    }

    // Starts from the bus's variables and lays the sound server's and then the test's own over
    // them, so a later assignment wins. An entry of nullopt is kept apart from an empty string.
    std::map<std::string, std::optional<std::string>> environment() const {
        auto variables = bus.environment();
        for (const auto& [name, value] : pulse.environment()) {
            variables[name] = value;
        }
        variables["DISPLAY"] = xvfb.display();
        variables["HOME"] = home.path().string();
        // Together with HOME, these keep settings, history and caches inside the temporary home,
        // where the tests plant files before a launch and read them afterwards.
        variables["XDG_DATA_HOME"] = (home.path() / ".local" / "share").string();
        variables["XDG_CONFIG_HOME"] = (home.path() / ".config").string();
        variables["XDG_CACHE_HOME"] = (home.path() / ".cache").string();
        // The constructor gives this folder mode 0700, as the XDG rules demand of a runtime
        // folder.
        variables["XDG_RUNTIME_DIR"] = runtime.path().string();
        variables["XDG_CURRENT_DESKTOP"] = std::nullopt;
        variables["WAYLAND_DISPLAY"] = std::nullopt;
        // Qt has to use X11 even when the tests run inside a Wayland session, because the window
        // searches and typed keys work through the X server.
        variables["QT_QPA_PLATFORM"] = "xcb";
        variables["DICTOVA_TESTING"] = std::nullopt;
        variables["NO_AT_BRIDGE"] = "1";
        variables["LANGUAGE"] = "en_US";
        variables["LANG"] = "C.UTF-8";
        return variables;
    }

    // Starts the program and returns without waiting for a window. The reference stays valid
    // across later launches, since the vector may move its pointers but not the processes they
    // own.
    ChildProcess& launch(const std::map<std::string, std::optional<std::string>>& extra = {}) {
        ChildProcess::Options options;
        options.arguments = {DICTOVA_PROGRAM};
        options.environment = environment();
        // Applied last, so a test can override anything the fixture set.
        for (const auto& [name, value] : extra) {
            options.environment[name] = value;
        }
        // The count is raised after use: the first launch writes to log 0 and leaves launches at
        // 1, which is the bound of the destructor's loop.
        options.outputFile = logPath(launches++).string();
        programs.push_back(std::make_unique<ChildProcess>(std::move(options)));
        return *programs.back();
    }

    fs::path logPath(std::size_t launch) const {
        return home.path() / ("dictova-" + std::to_string(launch) + ".log");
    }

    // Call this before launch, so that the program finds a tray when it starts. A tray host
    // announces itself by owning the selection for its screen, here screen 0. A failed ASSERT
    // leaves this helper but not the test that called it.
    void startTray() {
        tray = std::make_unique<TrayHost>(xvfb.display());
        const Atom selection = XInternAtom(display, "_NET_SYSTEM_TRAY_S0", False);
        ASSERT_TRUE(waitFor([&] { return XGetSelectionOwner(display, selection) != None; }, 20s))
            << "the tray host did not come up";
    }

    // Starts from default settings, lets the test change some, and encodes them with the settings
    // file codec. It replaces the whole file, so it belongs before the launch that should read it.
    void writeSettings(const std::function<void(DictovaSettings&)>& change) {
        DictovaSettings settings;
        change(settings);
        writeFile(dataFolder / "dictova_settings.json", settingsFileCodec().encode(settings));
    }

    std::vector<WindowInfo> windows() {
        std::vector<WindowInfo> all;
        // Sends what is still buffered and waits until the server has handled it, so the walk sees
        // the effect of earlier requests. False keeps queued events.
        XSync(display, False);
        collect(display, DefaultRootWindow(display), None, all);
        return all;
    }
    // A viewable top-level window of ours with this size.
    std::optional<WindowInfo> ourWindow(int width, int height) {
        // The tests tell the windows apart by exact size: 620 by 720 is the onboarding window, 700
        // by 700 the main one. A change to either size in the program has to be made here too.
        for (const auto& window : windows()) {
            if (window.viewable && window.instance == "dictova" && window.width == width &&
                window.height == height) {
                return window;
            }
        }
        return std::nullopt;
    }
    // A viewable top-level window of ours, whatever its size.
    std::optional<WindowInfo> anyTopLevelWindow() {
        // Requiring the root as parent leaves out a docked tray icon. It also means that a window
        // manager which puts windows into frames of its own would hide them from this search.
        for (const auto& window : windows()) {
            if (window.viewable && window.instance == "dictova" &&
                window.parent == DefaultRootWindow(display)) {
                return window;
            }
        }
        return std::nullopt;
    }
    // Our windows as "WxH viewable|hidden", for failure messages.
    std::string ourWindows() {
        std::string out;
        for (const auto& window : windows()) {
            if (window.instance == "dictova")
                out += std::to_string(window.width) + "x" + std::to_string(window.height) +
                       (window.viewable ? " viewable; " : " hidden; ");
        }
        return out;
    }
    // Docking moves the icon's window into one of the tray host's, so a parent other than the root
    // marks it. A viewable native child inside one of the program's own windows would count as
    // well.
    bool trayIconDocked() {
        for (const auto& window : windows()) {
            if (window.viewable && window.instance == "dictova" &&
                window.parent != DefaultRootWindow(display)) {
                return true;
            }
        }
        return false;
    }

    // Each check asks the X server; a few a second are plenty.
    static bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
        return pollUntil(condition, timeout, 50ms);
    }

    void screenshot(const WindowInfo& window, const std::string& name) {
        // The server refuses this for a window that is not viewable, so pass one that was just
        // found on screen.
        XImage* image = XGetImage(display, window.id, 0, 0, static_cast<unsigned>(window.width),
                                  static_cast<unsigned>(window.height), AllPlanes, ZPixmap);
        ASSERT_NE(image, nullptr);
        QImage picture(window.width, window.height, QImage::Format_RGB32);
        for (int y = 0; y < window.height; ++y) {
            for (int x = 0; x < window.width; ++x) {
                // On a 24-bit screen the pixel holds red, green and blue in its low three bytes.
                // Format_RGB32 wants the top byte set, so 0x00336699 is stored as 0xff336699.
                picture.setPixel(x, y, static_cast<QRgb>(XGetPixel(image, x, y)) | 0xff000000u);
            }
        }
        XDestroyImage(image);
        const fs::path folder = DICTOVA_SCREENSHOT_DIR;
        fs::create_directories(folder);
        EXPECT_TRUE(picture.save(QString::fromStdString((folder / (name + ".png")).string())));
    }

    // Asks the program to close the window, as a window manager's close button does. The program
    // decides what follows, whereas destroying the window or killing the client from here would
    // bypass its own handling.
    void closeWindow(const WindowInfo& window) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window.id;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] =
            static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        // With an empty event mask the server delivers the event to the client that created the
        // window.
        XSendEvent(display, window.id, False, NoEventMask, &event);
        XFlush(display);
    }

    // Presses the keys in the order given and releases them in reverse, so modifiers listed first
    // are held around the last key: Alt, Shift, V down, then V, Shift, Alt up.
    void pressChord(std::initializer_list<KeySym> keys) {
        std::vector<KeyCode> codes;
        for (const KeySym key : keys) {
            // A keycode names a physical key, so XK_v gives the V key and Shift has to be part of
            // the chord.
            codes.push_back(XKeysymToKeycode(display, key));
        }
        for (const KeyCode code : codes) {
            XTestFakeKeyEvent(display, code, True, CurrentTime);
            // Without the flush the events would sit in Xlib's buffer during the pause and arrive
            // together.
            XFlush(display);
            std::this_thread::sleep_for(30ms);
        }
        for (auto it = codes.rbegin(); it != codes.rend(); ++it) {
            XTestFakeKeyEvent(display, *it, False, CurrentTime);
            XFlush(display);
            std::this_thread::sleep_for(30ms);
        }
    }

    XvfbServer xvfb{{"-screen", "0", "1280x1024x24"}};
    SessionBus bus;
    PulseAudioServer pulse;
    TemporaryFolder home;
    TemporaryFolder runtime;
    fs::path dataFolder;
    Display* display = nullptr;
    std::unique_ptr<TrayHost> tray;
    std::vector<std::unique_ptr<ChildProcess>> programs;
    std::size_t launches = 0;
};

// No settings are written beforehand, and that is what makes this a first run.
TEST_F(AppLaunchTest, FirstRunShowsOnlyTheOnboardingWindowAndTheTrayIcon) {
    ASSERT_NE(display, nullptr);
    startTray();
    ChildProcess& program = launch();
    ASSERT_TRUE(waitFor([&] { return ourWindow(620, 720).has_value(); }, 30s))
        << "no onboarding window";
    EXPECT_TRUE(waitFor([&] { return trayIconDocked(); }, 10s)) << "no tray icon in the tray";
    // An absence cannot be polled for, so a wrongly opened main window gets half a second to
    // appear before the check.
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(ourWindow(700, 700).has_value()) << "the main window came up on a first run";
    screenshot(*ourWindow(620, 720), "launch-onboarding");
    EXPECT_TRUE(program.running());
}

TEST_F(AppLaunchTest, SecondLaunchShowsTheMainWindowAndQuittingKeepsTheSettings) {
    ASSERT_NE(display, nullptr);
    startTray();
    // The last two checks of the test read the onboarding flag and the language back from the
    // file.
    writeSettings([](DictovaSettings& s) {
        s.hasCompletedOnboarding = true;
        s.uiLanguage = "ja";
        s.selectedModel = "";
    });
    ChildProcess& first = launch();
    ASSERT_TRUE(waitFor([&] { return ourWindow(700, 700).has_value(); }, 30s))
        << "no main window: " << ourWindows();
    EXPECT_FALSE(ourWindow(620, 720).has_value()) << "onboarding came back";
    std::this_thread::sleep_for(500ms);
    screenshot(*ourWindow(700, 700), "launch-main-window");

    // Closed, it is only hidden; a second launch brings it back and leaves.
    closeWindow(*ourWindow(700, 700));
    // The window has to be seen gone first; otherwise the later check that it is back could pass
    // without the second launch doing anything.
    ASSERT_TRUE(waitFor([&] { return !ourWindow(700, 700).has_value(); }, 10s));
    ChildProcess& second = launch();
    EXPECT_EQ(second.waitForExit(30s), std::optional<int>(0));
    EXPECT_TRUE(waitFor([&] { return ourWindow(700, 700).has_value(); }, 10s))
        << "the first instance did not show its main window";
    EXPECT_TRUE(first.running());

    // The program is stopped before the file is read, so whatever it saves while quitting is
    // covered too.
    first.stop(10s);
    // Parsed as plain JSON and not with the codec, which pins the key names in the file as well as
    // the values.
    const auto settings = json::parse(readFile(dataFolder / "dictova_settings.json"));
    EXPECT_EQ(settings.at("hasCompletedOnboarding"), true);
    EXPECT_EQ(settings.at("uiLanguage"), "ja");
}

TEST_F(AppLaunchTest, PasteLastShortcutPastesTheNewestTranscript) {
    ASSERT_NE(display, nullptr);
    startTray();
    writeSettings([](DictovaSettings& s) {
        s.hasCompletedOnboarding = true;
        s.selectedModel = "";
    });
    Transcript newest;
    newest.text = "the newest words";
    newest.audioPath = dataFolder / "Recordings" / "2.wav";
    Transcript older;
    older.text = "older words";
    older.audioPath = dataFolder / "Recordings" / "1.wav";
    // The newest transcript stands first in the list. The recordings are named but not created, so
    // the paste has to work from the stored text.
    writeFile(dataFolder / "transcription_history.json",
              historyFileCodec().encode(TranscriptionHistory{{newest, older}}));
    launch();
    ASSERT_TRUE(waitFor([&] { return ourWindow(700, 700).has_value(); }, 30s))
        << "no main window: " << ourWindows();

    TextProbe::Options options;
    options.display = xvfb.display();
    // The probe joins the same display and session bus as the program.
    options.environment = bus.environment();
    TextProbe probe(options);
    ASSERT_TRUE(probe.waitUntilReady());
    // The shortcut is registered by the start-up task, which a loaded machine may run late;
    // a chord typed before that reaches the probe as a plain "V", so it is typed again.
    bool pasted = false;
    // At most ten tries of about three seconds. The loop ends at the first success, so the text is
    // not pasted again.
    for (int attempt = 0; attempt < 10 && !pasted; ++attempt) {
        pressChord({XK_Alt_L, XK_Shift_L, XK_v});
        // Compares the end of the text because earlier tries may have left letters in front, as in
        // "Vthe newest words".
        pasted = waitFor([&] { return probe.text().ends_with("the newest words"); }, 3s);
    }
    EXPECT_TRUE(pasted) << "probe holds: " << probe.text();
}

// Started from Downloads, the program offers to move into ~/Applications. Once the copy there is
// started it takes over at once: this instance shows no tray icon or window and never starts
// watching the keys (they would compete with the copy's), and quits without an error after
// starting the moved copy.
TEST_F(AppLaunchTest, AfterTheMoveOnlyTheMovedCopyRuns) {
    ASSERT_NE(display, nullptr);
    startTray();
    writeSettings([](DictovaSettings& s) {
        s.hasCompletedOnboarding = true;
        s.selectedModel = "";
    });
    // The downloaded "AppImage": the copy of it started from ~/Applications leaves a mark.
    const fs::path mark = home.path() / "moved-copy-started";
    const fs::path download = home.path() / "Downloads" / "Dictova.AppImage";
    fs::create_directories(download.parent_path());
    // The script writes the path it was started by, which later tells the moved copy from the
    // download. The temporary stream closes at the end of this statement, so the script is
    // complete before it is launched.
    std::ofstream(download) << "#!/bin/sh\necho \"$0\" > '" << mark.string() << "'\n";
    fs::permissions(download, fs::perms::owner_all);
    // The AppImage runtime sets APPIMAGE to the image's path. Setting it by hand makes the plain
    // test binary take itself for the downloaded image.
    ChildProcess& program = launch({{"APPIMAGE", download.string()}});

    // The offer is the only window; its default button moves.
    std::optional<WindowInfo> offer;
    // The assignment inside the condition keeps the window found, whose id is needed for the focus
    // below.
    ASSERT_TRUE(waitFor([&] { return (offer = anyTopLevelWindow()).has_value(); }, 30s))
        << "no offer to move: " << ourWindows();
    for (int attempt = 0; attempt < 10 && anyTopLevelWindow(); ++attempt) {
        // The focus is set directly so that the typed Return reaches the offer.
        XSetInputFocus(display, offer->id, RevertToParent, CurrentTime);
        pressChord({XK_Return});
        waitFor([&] { return !anyTopLevelWindow().has_value(); }, 1s);
    }
    // Until this instance ends, nothing of a running program appears.
    std::set<std::string> competing;
    // The condition also records: each poll notes what is on screen before asking whether the
    // program has ended. The set keeps a repeated sighting once, and an offer that never closed
    // would show up here by its size.
    ASSERT_TRUE(waitFor(
        [&] {
            if (trayIconDocked()) {
                competing.insert("a tray icon");
            }
            if (const auto window = anyTopLevelWindow()) {
                competing.insert(std::to_string(window->width) + "x" +
                                 std::to_string(window->height) + " window");
            }
            return !program.running();
        },
        20s))
        << "the moved instance did not quit";
    EXPECT_EQ(competing, std::set<std::string>{});
    // The process has already ended by now, so this wait just fetches its exit code.
    EXPECT_EQ(program.waitForExit(1s), std::optional<int>(0));
    EXPECT_TRUE(waitFor([&] { return fs::exists(mark); }, 10s)) << "the moved copy never started";
    EXPECT_EQ(readFile(mark), (home.path() / "Applications" / "Dictova.AppImage").string() + "\n");
    const std::string log = readFile(logPath(0));
    EXPECT_NE(log.find("Successfully moved app"), std::string::npos);
    // Key watching leaves no trace on the screen, so the log has to show that it never began.
    for (const char* started :
         {"Application did finish launching", "Started monitoring key events"}) {
        EXPECT_EQ(log.find(started), std::string::npos) << "the moved instance logged: " << started;
    }
}

}  // namespace
}  // namespace dictova::testing
