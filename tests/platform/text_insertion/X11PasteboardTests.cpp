// gtest first: Xlib defines macros (None, Bool) that clash with its names.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <stdlib.h>

#include <memory>
#include <random>
#include <thread>

#include "arch/MainExecutor.h"
#include "clients/pasteboard/PasteboardClientLive.h"
#include "core/log/LogCapture.h"
#include "platform/x11/ActiveWindow.h"
#include "platform/x11/X11KeyEventBackend.h"
#include "platform/x11/X11KeyInjector.h"
#include "platform/x11/X11PasteboardBackend.h"
#include "platform/x11/X11Selections.h"
#include "support/AccessibilityBus.h"
#include "support/Expectations.h"
#include "support/FakeClipboardManager.h"
#include "support/FocusedX11Window.h"
#include "support/GnomeTerminalWindow.h"
#include "support/OpenboxWindowManager.h"
#include "support/ParcelliteClipboardManager.h"
#include "support/SelectionConversion.h"
#include "support/SessionBus.h"
#include "support/TextProbe.h"
#include "support/XTestKeyboard.h"
#include "support/XvfbServer.h"

namespace dictova {
namespace {

using namespace std::chrono_literals;
using testing::TextProbe;

// One display and one private session bus with its accessibility bus for the whole program.
// Nothing here reaches the user's own desktop: DISPLAY is dropped, and libatspi is told where
// its bus is.
struct Desktop {
    testing::XvfbServer xvfb;
    testing::SessionBus session;
    testing::AccessibilityBus accessibility{session};

    Desktop() {
        ::unsetenv("DISPLAY");
        session.exportAddress();
        accessibility.exportAddress();
    }
};

Desktop& desktop() {
    static Desktop instance;
    return instance;
}

// What another program reads from a selection, through xclip.
std::optional<std::string> selectionBytes(const std::string& display, const char* selection,
                                          const std::string& target) {
    const auto result = testing::runCommand({"xclip", "-selection", selection, "-o", "-t", target},
                                            {{"DISPLAY", display}}, 10s);
    if (result.exitStatus != 0) {
        return std::nullopt;
    }
    return result.output;
}

std::vector<std::string> selectionTargets(const std::string& display, const char* selection) {
    std::vector<std::string> targets;
    if (auto listing = selectionBytes(display, selection, "TARGETS")) {
        std::istringstream lines(*listing);
        for (std::string line; std::getline(lines, line);) {
            targets.push_back(line);
        }
    }
    return targets;
}

bool offers(const std::string& display, const char* selection, const std::string& target) {
    const auto targets = selectionTargets(display, selection);
    return std::find(targets.begin(), targets.end(), target) != targets.end();
}

using testing::eventually;

std::string randomBytes(std::size_t size) {
    std::mt19937 generator(7);
    std::string bytes(size, '\0');
    for (auto& byte : bytes) {
        byte = static_cast<char>(generator() & 0xFF);
    }
    return bytes;
}

std::string describe(const std::vector<TextProbe::Key>& keys) {
    std::string text = "keys received:";
    for (const auto& key : keys) {
        text += " " + key.name + "(" + key.modifiers + ")";
    }
    return text;
}

class X11PasteboardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(desktop().xvfb.display().empty()) << "Xvfb did not start";
        ASSERT_FALSE(desktop().accessibility.address().empty()) << "no accessibility bus";
        display = desktop().xvfb.display();
    }

    std::unique_ptr<TextProbe> startProbe(TextProbe::Options options) {
        if (options.display.empty()) {
            options.display = display;
        }
        options.environment = desktop().session.environment();
        auto probe = std::make_unique<TextProbe>(std::move(options));
        EXPECT_TRUE(probe->waitUntilReady()) << "the probe did not get the focus";
        return probe;
    }

    std::shared_ptr<PasteboardClientLive> client(
        PasteSettings settings = {}, const std::string& on = "",
        std::chrono::milliseconds patience = X11PasteboardBackend::defaultPastePatience,
        PasteTiming timing = {}) {
        return PasteboardClientLive::create(
            std::make_shared<X11PasteboardBackend>(on.empty() ? display : on, patience),
            [settings] { return settings; }, timing);
    }

    std::string display;
};

TEST_F(X11PasteboardTest, PastedTextArrivesInTheFocusedField) {
    auto probe = startProbe({});
    auto paster = client();
    paster->paste("Hello from Dictova");
    EXPECT_TRUE(probe->waitForText("Hello from Dictova")) << describe(probe->keys());
}

TEST_F(X11PasteboardTest, UserClipboardComesBackWithEveryKeptTypeAndItsBytes) {
    const std::vector<std::pair<std::string, std::string>> owned{
        {"text/plain", "the user's text"},
        {"text/html", "<i>the user's</i> text"},
        {"text/rtf", "{\\rtf1 the user's text}"},
        {"text/uri-list", "file:///tmp/a.txt\r\n"},
        {"application/pdf", "%PDF-1.4 tiny"},
        {"image/tiff", randomBytes(3000)},
        // Larger than one chunk: it goes back out in INCR pieces.
        {"image/png", randomBytes(600 * 1024)},
        {"application/x-not-kept", "lost"},
    };
    auto probe = startProbe({.clipboard = owned});
    ASSERT_TRUE(offers(display, "clipboard", "text/html"));
    auto paster = client();
    paster->paste("dictated");
    EXPECT_TRUE(probe->waitForText("dictated"));
    EXPECT_EQ(selectionBytes(display, "clipboard", "UTF8_STRING"), "dictated");
    ASSERT_TRUE(eventually([&] { return !paster->hasPendingRestore(); }));

    EXPECT_EQ(selectionBytes(display, "clipboard", "UTF8_STRING"), "the user's text");
    for (const auto& [type, bytes] : owned) {
        SCOPED_TRACE(type);
        if (type == "text/plain") {
            continue;
        }
        if (type == "application/x-not-kept") {
            EXPECT_FALSE(offers(display, "clipboard", type));
        } else {
            EXPECT_EQ(selectionBytes(display, "clipboard", type), bytes);
        }
    }
}

TEST_F(X11PasteboardTest, CopyToClipboardLeavesTheTextThere) {
    auto probe = startProbe({.clipboard = {{"text/plain", "before"}}});
    auto paster = client({.useClipboardPaste = true, .copyToClipboard = true});
    paster->paste("keep me");
    EXPECT_TRUE(probe->waitForText("keep me"));
    std::this_thread::sleep_for(800ms);
    EXPECT_EQ(selectionBytes(display, "clipboard", "UTF8_STRING"), "keep me");
}

TEST_F(X11PasteboardTest, EmptyClipboardIsEmptyAgainAfterThePaste) {
    auto probe = startProbe({});
    auto paster = client();
    paster->paste("passing");
    EXPECT_TRUE(probe->waitForText("passing"));
    ASSERT_TRUE(eventually([&] { return !paster->hasPendingRestore(); }));
    EXPECT_TRUE(selectionTargets(display, "clipboard").empty());
}

TEST_F(X11PasteboardTest, TerminalsGetTheirOwnPasteChord) {
    struct Case {
        const char* instance;
        const char* className;
        TextProbe::Key chord;
    };
    const std::vector<Case> cases{
        {"gnome-terminal-server", "Gnome-terminal", {"V", "shift+control"}},
        {"kitty", "kitty", {"V", "shift+control"}},
        {"xterm", "XTerm", {"Ins", "shift"}},
        {"urxvt", "URxvt", {"Ins", "shift"}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.instance);
        auto probe = startProbe({.instanceName = testCase.instance,
                                 .className = testCase.className,
                                 .terminal = true,
                                 .clipboard = {{"text/plain", "user"}}});
        auto paster = client();
        paster->paste("echo hi");
        EXPECT_TRUE(probe->waitForKey(testCase.chord));
        EXPECT_TRUE(probe->waitForText("echo hi"));
        ASSERT_TRUE(eventually([&] { return !paster->hasPendingRestore(); }));
        EXPECT_EQ(selectionBytes(display, "clipboard", "UTF8_STRING"), "user");
        // The primary selection had no owner before the paste and has none after it.
        EXPECT_TRUE(selectionTargets(display, "primary").empty());
    }
}

TEST_F(X11PasteboardTest, TypingRoadTypesEveryCharacterAndLeavesTheClipboard) {
    auto probe = startProbe({.clipboard = {{"text/plain", "user"}}});
    const std::string text = "She said \"hi\" \\ it's 5$ — é, Ü and 漢字";
    client({.useClipboardPaste = false, .copyToClipboard = true})->paste(text);
    EXPECT_TRUE(probe->waitForText(text)) << probe->text();
    EXPECT_EQ(selectionBytes(display, "clipboard", "UTF8_STRING"), "user");
}

TEST_F(X11PasteboardTest, AccessibilityInsertPutsTextIntoTheField) {
    auto probe = startProbe({.accessible = true});
    X11PasteboardBackend backend(display);
    // The registry learns of the probe shortly after it starts.
    std::optional<PasteError> error = PasteError::focusedElementNotFound;
    eventually([&] {
        error = backend.accessibilityInsert("Inserted é 漢字");
        return !error;
    });
    EXPECT_EQ(error, std::nullopt);
    EXPECT_TRUE(probe->waitForText("Inserted é 漢字")) << probe->text();
    std::string menuError;
    EXPECT_FALSE(backend.menuPaste(menuError)) << "the probe has no Edit menu";
}

TEST_F(X11PasteboardTest, WithoutXTestThePasteFailsAndTheTextStaysOnTheClipboard) {
    testing::XvfbServer bare({"-extension", "XTEST"});
    ASSERT_FALSE(bare.display().empty());
    auto probe = startProbe({.display = bare.display(), .clipboard = {{"text/plain", "user"}}});
    LogCapture logs;
    auto paster = client({}, bare.display());
    paster->paste("nowhere to go");
    EXPECT_TRUE(logs.contains(LogLevel::notice, "Pasteboard",
                              "Paste operation failed; text remains in clipboard as fallback."));
    EXPECT_FALSE(paster->hasPendingRestore());
    std::this_thread::sleep_for(800ms);
    EXPECT_EQ(selectionBytes(bare.display(), "clipboard", "UTF8_STRING"), "nowhere to go");
    EXPECT_EQ(probe->text(), "");
}

TEST_F(X11PasteboardTest, TwoQuickPastesRestoreWhatTheUserHadBeforeTheFirst) {
    auto probe = startProbe({.clipboard = {{"text/plain", "user"}, {"text/html", "<b>u</b>"}}});
    auto paster = client();
    paster->paste("one ");
    std::this_thread::sleep_for(100ms);
    paster->paste("two");
    // Which text the first Ctrl+V finds depends on when the probe reads the clipboard; the
    // second one finds the second text.
    EXPECT_TRUE(eventually([&] { return probe->text().ends_with("two"); })) << probe->text();
    ASSERT_TRUE(eventually([&] { return !paster->hasPendingRestore(); }));
    EXPECT_EQ(selectionBytes(display, "clipboard", "UTF8_STRING"), "user");
    EXPECT_EQ(selectionBytes(display, "clipboard", "text/html"), "<b>u</b>");
}

TEST_F(X11PasteboardTest, ModifiersTheUserStillHoldsDoNotJoinThePasteChord) {
    auto probe = startProbe({});
    Display* user = XOpenDisplay(display.c_str());
    ASSERT_NE(user, nullptr);
    // Alt held, as after a hotkey released key first; it is never let go here.
    XTestFakeKeyEvent(user, XKeysymToKeycode(user, XK_Alt_L), True, CurrentTime);
    XSync(user, False);
    auto paster = client({}, "", 1s);
    paster->paste("plain");
    EXPECT_TRUE(probe->waitForText("plain"));
    for (const auto& key : probe->keys()) {
        EXPECT_TRUE(key.name != "V" || key.modifiers == "control") << key.modifiers;
    }
    XCloseDisplay(user);
}

// The user already holds Alt for their next dictation when a paste falls due: the chord waits
// until they let go, and their Alt is not let go under them (their own release still counts).
TEST_F(X11PasteboardTest, PasteWaitsForTheModifiersTheUserHolds) {
    auto probe = startProbe({});
    Display* user = XOpenDisplay(display.c_str());
    ASSERT_NE(user, nullptr);
    const KeyCode alt = XKeysymToKeycode(user, XK_Alt_L);
    XTestFakeKeyEvent(user, alt, True, CurrentTime);
    XSync(user, False);
    auto paster = client();
    std::thread paste([&] { paster->paste("after"); });
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(probe->text(), "") << "the chord went out while Alt was held";
    const auto letGo = std::chrono::steady_clock::now();
    XTestFakeKeyEvent(user, alt, False, CurrentTime);
    XSync(user, False);
    paste.join();
    EXPECT_TRUE(probe->waitForText("after"));
    EXPECT_GE(probe->lastChange().value_or(letGo), letGo);
    int altReleases = 0;
    for (const auto& stroke : probe->strokes()) {
        EXPECT_TRUE(stroke.name != "V" || stroke.modifiers == "control") << stroke.modifiers;
        altReleases += !stroke.press && stroke.name == "Alt" ? 1 : 0;
    }
    EXPECT_EQ(altReleases, 1) << "Alt was let go for the user";
    XCloseDisplay(user);
}

// While the user holds Alt another client holds the whole keyboard (as our own hotkey grab does
// while the next dictation's key is down): the release still ends the paste's wait at once, and
// the chord goes to the grabbing window.
TEST_F(X11PasteboardTest, ALetGoUnderAKeyboardGrabEndsTheWaitAtOnce) {
    testing::FocusedX11Window grabber(display, 200, 100, KeyPressMask);
    Display* own = grabber.display();
    const KeyCode alt = XKeysymToKeycode(own, XK_Alt_L);
    XTestFakeKeyEvent(own, alt, True, CurrentTime);
    ASSERT_EQ(XGrabKeyboard(own, grabber.window(), False, GrabModeAsync, GrabModeAsync,
                            CurrentTime),
              GrabSuccess);
    XSync(own, False);
    auto paster = client();
    std::thread paste([&] { paster->paste("under a grab"); });
    std::this_thread::sleep_for(500ms);
    const auto letGo = std::chrono::steady_clock::now();
    XTestFakeKeyEvent(own, alt, False, CurrentTime);
    XSync(own, False);
    const KeyCode v = XKeysymToKeycode(own, XK_v);
    const bool chord = testing::pollUntil(
        [&] {
            while (XPending(own) > 0) {
                XEvent event;
                XNextEvent(own, &event);
                if (event.type == KeyPress && event.xkey.keycode == v) {
                    return true;
                }
            }
            return false;
        },
        15s, 5ms);
    const auto took = std::chrono::steady_clock::now() - letGo;
    paste.join();
    XUngrabKeyboard(own, CurrentTime);
    XSync(own, False);
    EXPECT_TRUE(chord) << "no paste chord reached the grabbing window";
    EXPECT_LT(took, 3s) << "the paste waited out its patience instead of seeing the release";
}

// A focused application of the test's own, which reads the clipboard when and as the test says.
class ScriptedApplication {
  public:
    ScriptedApplication(const std::string& display, const char* className = nullptr)
        : window_(display, 200, 100, KeyPressMask) {
        if (className != nullptr) {
            XClassHint hint{const_cast<char*>(className), const_cast<char*>(className)};
            XSetClassHint(window_.display(), window_.window(), &hint);
            XSync(window_.display(), False);
        }
    }

    // The next event of `type` within ten seconds. A key press passed over is kept.
    bool nextEvent(int type, XEvent& event) {
        Display* own = window_.display();
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (type == KeyPress && !presses_.empty()) {
                event = presses_.front();
                presses_.erase(presses_.begin());
                return true;
            }
            while (XPending(own) > 0) {
                XNextEvent(own, &event);
                if (event.type == type) {
                    return true;
                }
                if (event.type == KeyPress) {
                    presses_.push_back(event);
                }
            }
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

    // What the clipboard gives for `target`, asked as of `time`.
    std::optional<std::string> convert(const char* target, Time time) {
        return testing::convertSelection(
            window_.display(), window_.window(), "CLIPBOARD", target, "SLOW_PASTE", time,
            [&](XEvent& event) { return nextEvent(SelectionNotify, event); });
    }

    // Key presses that arrived while it waited for something else.
    std::size_t pressesPassedOver() const { return presses_.size(); }
    unsigned long window() const { return window_.window(); }

  private:
    testing::FocusedX11Window window_;
    std::vector<XEvent> presses_;
};

// A loaded terminal: it asks for the list of types at once, and for the text itself a second
// after the chord, with the time of the key press. The text is still there for it.
TEST_F(X11PasteboardTest, SlowApplicationStillFetchesThePastedText) {
    ScriptedApplication terminal(display);
    auto paster = client();
    std::thread paste([&] { paster->paste("fetched late"); });

    XEvent press;
    ASSERT_TRUE(terminal.nextEvent(KeyPress, press)) << "no paste chord arrived";
    EXPECT_TRUE(terminal.convert("TARGETS", press.xkey.time));
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(terminal.convert("UTF8_STRING", press.xkey.time), "fetched late");
    paste.join();
    EXPECT_TRUE(eventually([&] { return !paster->hasPendingRestore(); }));
}

// A clipboard manager reads every new clipboard, here a moment after it changed, as parcellite
// does on its timer. Its requests are not the focused application's: gnome-terminal, which
// switches its Paste off while the clipboard holds no text, gets its chord only after its own
// (late) look at the types; an application that fetches a second after the chord still gets the
// text and the user's clipboard comes back after that; when the focused window never takes the
// paste, the text stays for the user and that is logged.
TEST_F(X11PasteboardTest, AClipboardManagersRequestsAreNotTheFocusedApplications) {
    struct Case {
        const char* name;
        const char* className;
        std::optional<std::string> userClipboard;
        bool looksLate;
        bool fetches;
    };
    const std::vector<Case> cases{
        {"gnome-terminal, empty clipboard", "gnome-terminal-server", std::nullopt, true, true},
        {"an application that fetches late", nullptr, "the user's", false, true},
        {"nothing takes the paste", nullptr, "the user's", false, false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto user = X11Selections::open(display);
        ASSERT_TRUE(user && user->own(PasteSelection::clipboard,
                                      {{"UTF8_STRING", testCase.userClipboard.value_or("")}}));
        if (!testCase.userClipboard) {
            user->disown(PasteSelection::clipboard);
        }
        testing::FakeClipboardManager manager(display, 150ms);
        ASSERT_TRUE(manager.ready());
        ScriptedApplication application(display, testCase.className);
        LogCapture logs(LogCapture::Output::silenced);
        auto paster = client();
        std::thread paste([&] { paster->paste("fetched late"); });
        if (testCase.looksLate) {
            std::this_thread::sleep_for(400ms);
            EXPECT_TRUE(application.convert("TARGETS", CurrentTime));
            EXPECT_EQ(application.pressesPassedOver(), 0u)
                << "the chord came before the terminal looked";
        }
        XEvent press;
        ASSERT_TRUE(application.nextEvent(KeyPress, press)) << "no paste chord arrived";
        paste.join();
        EXPECT_TRUE(eventually([&] {
            const auto read = manager.fetched();
            return std::find(read.begin(), read.end(), "fetched late") != read.end();
        })) << "the manager never read the paste";
        if (testCase.fetches) {
            std::this_thread::sleep_for(1s);
            EXPECT_EQ(application.convert("UTF8_STRING", press.xkey.time), "fetched late");
        }
        ASSERT_TRUE(eventually([&] { return !paster->hasPendingRestore(); }));
        EXPECT_EQ(selectionBytes(display, "clipboard", "UTF8_STRING"),
                  testCase.fetches ? testCase.userClipboard : "fetched late");
        EXPECT_EQ(logs.contains(LogLevel::notice, "Pasteboard",
                                "paste not fetched by the focused window"),
                  !testCase.fetches);
    }
}

// Whose requests are the fetch of the application the chord went to: those on its window's
// connection, and those on any other connection of its process (alacritty, and programs that read
// the clipboard with the common Rust clipboard libraries, fetch on one apart from their window's);
// never those of a clipboard manager, a process of its own that reads every new clipboard. When
// the fetch counts, the user's clipboard comes back after it; when it does not, the text stays
// for the user and that is logged.
TEST_F(X11PasteboardTest, AFetchCountsOnAnyConnectionOfTheApplicationsProcessOnly) {
    testing::ParcelliteClipboardManager manager(display);
    ASSERT_TRUE(manager.waitUntilWatching()) << "parcellite never read the clipboard";
    struct Case {
        const char* name;
        // Which application has the focus: the probe, fetching on its window's connection or
        // apart from it; nothing: a window that never fetches.
        std::optional<bool> probeFetchesApart;
        bool counts;
    };
    const std::vector<Case> cases{
        {"the window's connection", false, true},
        {"a connection apart from the window's", true, true},
        {"only the clipboard manager fetches", std::nullopt, false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto user = X11Selections::open(display);
        ASSERT_TRUE(user && user->own(PasteSelection::clipboard, {{"UTF8_STRING", "the user's"}}));
        std::unique_ptr<TextProbe> probe;
        std::unique_ptr<ScriptedApplication> window;
        if (testCase.probeFetchesApart) {
            probe = startProbe({.fetchesApart = *testCase.probeFetchesApart});
        } else {
            window = std::make_unique<ScriptedApplication>(display);
        }
        LogCapture logs(LogCapture::Output::silenced);
        auto paster = client();
        paster->paste("fetched");
        if (probe) {
            EXPECT_TRUE(probe->waitForText("fetched")) << probe->text();
        }
        ASSERT_TRUE(eventually([&] { return !paster->hasPendingRestore(); }));
        EXPECT_EQ(selectionBytes(display, "clipboard", "UTF8_STRING"),
                  testCase.counts ? "the user's" : "fetched");
        EXPECT_EQ(logs.contains(LogLevel::notice, "Pasteboard", "paste not fetched by"),
                  !testCase.counts);
    }
}

// A chord into a window that never fetches, then, the focus elsewhere, a paste into an
// application that does: the second paste goes out at once instead of waiting out the fetch
// wait of the first, and the user's clipboard still comes back after it.
TEST_F(X11PasteboardTest, APasteAfterAChordThatNothingWillFetchDoesNotWaitForIt) {
    struct Case {
        const char* name;
        // Where the first chord goes: a window without a text field, or (nothing) the root
        // window.
        bool plainWindow;
    };
    const std::vector<Case> cases{{"a window without a text field", true},
                                  {"the root window", false}};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto user = X11Selections::open(display);
        ASSERT_TRUE(user && user->own(PasteSelection::clipboard, {{"UTF8_STRING", "the user's"}}));
        auto probe = startProbe({});
        Display* own = XOpenDisplay(display.c_str());
        ASSERT_NE(own, nullptr);
        std::unique_ptr<ScriptedApplication> window;
        if (testCase.plainWindow) {
            window = std::make_unique<ScriptedApplication>(display);
        } else {
            // Keys for the root window go to the window under the pointer: none there.
            XWarpPointer(own, None, DefaultRootWindow(own), 0, 0, 0, 0,
                         DisplayWidth(own, DefaultScreen(own)) - 1,
                         DisplayHeight(own, DefaultScreen(own)) - 1);
            XSetInputFocus(own, DefaultRootWindow(own), RevertToPointerRoot, CurrentTime);
            XSync(own, False);
        }
        // The old bound, so that waiting it out shows.
        PasteTiming timing;
        timing.nextChangeTimeout = 3s;
        LogCapture logs(LogCapture::Output::silenced);
        auto paster = client({}, "", X11PasteboardBackend::defaultPastePatience, timing);
        paster->paste("nowhere");
        if (window) {
            XEvent press;
            ASSERT_TRUE(window->nextEvent(KeyPress, press)) << "no paste chord arrived";
        }
        XSetInputFocus(own, probe->window(), RevertToPointerRoot, CurrentTime);
        XSync(own, False);
        const auto started = std::chrono::steady_clock::now();
        paster->paste("arrived");
        EXPECT_LT(std::chrono::steady_clock::now() - started, 1s)
            << "the paste waited for a fetch that could not come";
        EXPECT_TRUE(probe->waitForText("arrived")) << probe->text();
        ASSERT_TRUE(eventually([&] { return !paster->hasPendingRestore(); }));
        EXPECT_EQ(selectionBytes(display, "clipboard", "UTF8_STRING"), "the user's");
        XCloseDisplay(own);
    }
}

// Two dictations pasted right after each other into gnome-terminal, as when the next one was
// spoken while the paste of the one before waited for the user's hotkey: the second text goes
// on the clipboard a moment after the first chord. Both arrive, once each and in order.
TEST_F(X11PasteboardTest, GnomeTerminalGetsTwoPastesThatFollowEachOtherClosely) {
    testing::OpenboxWindowManager openbox(display);
    ASSERT_TRUE(openbox.waitUntilManaging()) << openbox.output();
    testing::GnomeTerminalWindow terminal(display, desktop().session);
    testing::XTestKeyboard keyboard(display);
    ASSERT_TRUE(keyboard.opened());
    ASSERT_TRUE(terminal.waitUntilTakingKeys(keyboard)) << terminal.problem();

    auto paster = client();
    std::string expected = terminal.received();
    for (int round = 0; round < 5; ++round) {
        const std::string first = "first" + std::to_string(round) + " ";
        const std::string second = "second" + std::to_string(round) + " ";
        paster->paste(first);
        paster->paste(second);
        expected += first + second;
        EXPECT_TRUE(terminal.waitForReceived(expected, 5s))
            << "round " << round << ", the terminal holds: " << terminal.received();
        expected = terminal.received();
    }
}

// Without a window manager the focus may follow the pointer: the keys, and so the paste, go to
// the window under it.
TEST_F(X11PasteboardTest, WithTheFocusFollowingThePointerThePasteIsForTheWindowUnderIt) {
    ScriptedApplication application(display);
    Display* user = XOpenDisplay(display.c_str());
    ASSERT_NE(user, nullptr);
    XSetInputFocus(user, PointerRoot, RevertToPointerRoot, CurrentTime);
    XWarpPointer(user, None, DefaultRootWindow(user), 0, 0, 0, 0, 50, 50);
    XSync(user, False);
    X11PasteboardBackend backend(display);
    EXPECT_EQ(backend.focusedRecipient().client, application.window());

    // A window manager's frame, which names no class, around the application's window: the
    // paste is for the application's.
    Display* manager = XOpenDisplay(display.c_str());
    ASSERT_NE(manager, nullptr);
    const Window frame = XCreateSimpleWindow(manager, DefaultRootWindow(manager), 0, 0, 300, 200,
                                             0, 0, 0);
    const Window framed = XCreateSimpleWindow(manager, frame, 10, 20, 280, 170, 0, 0, 0);
    XClassHint hint{const_cast<char*>("framed"), const_cast<char*>("Framed")};
    XSetClassHint(manager, framed, &hint);
    XMapWindow(manager, framed);
    XMapRaised(manager, frame);
    XSync(manager, False);
    XWarpPointer(user, None, DefaultRootWindow(user), 0, 0, 0, 0, 100, 100);
    XSync(user, False);
    EXPECT_EQ(backend.focusedRecipient().name, "framed");
    XDestroyWindow(manager, frame);
    XCloseDisplay(manager);
    XCloseDisplay(user);
}

TEST_F(X11PasteboardTest, KeyMonitorDoesNotSeeOurOwnKeys) {
    auto loop = std::make_shared<ManualMainExecutor>();
    loop->adoptCurrentThread();
    auto backend = std::make_shared<X11KeyEventBackend>(loop, display);
    std::vector<BackendEvent> seen;
    ASSERT_TRUE(backend->createTap(
        [&](const BackendEvent& event) {
            seen.push_back(event);
            return false;
        },
        [](TapDisabledCause) {}));
    auto injector = X11KeyInjector::open(display);
    ASSERT_TRUE(injector);
    ASSERT_TRUE(injector->postChord({XK_Control_L}, XK_v));
    std::string error;
    ASSERT_TRUE(injector->typeText("ab é", error)) << error;
    loop->runFor(500ms);
    EXPECT_TRUE(seen.empty()) << seen.size() << " synthetic events seen";

    // XTest from anybody else is still a key like any other.
    Display* user = XOpenDisplay(display.c_str());
    XTestFakeKeyEvent(user, XKeysymToKeycode(user, XK_c), True, CurrentTime);
    XTestFakeKeyEvent(user, XKeysymToKeycode(user, XK_c), False, CurrentTime);
    XSync(user, False);
    EXPECT_TRUE(loop->runUntil([&] { return seen.size() >= 2; }, 5s));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().key, Key::c);
    XCloseDisplay(user);
    backend->removeTap();
}

TEST(PasteChordTest, WindowClassChoosesTheChordAndWhetherPasteWaitsForALook) {
    struct Case {
        const char* instance;
        const char* className;
        PasteChord chord;
        bool pasteOffUntilLooked;
    };
    const std::vector<Case> cases{
        {"xterm", "XTerm", PasteChord::shiftInsert, false},
        {"urxvt", "URxvt", PasteChord::shiftInsert, false},
        {"gnome-terminal-server", "Gnome-terminal", PasteChord::controlShiftV, true},
        {"mate-terminal", "Mate-terminal", PasteChord::controlShiftV, true},
        {"konsole", "konsole", PasteChord::controlShiftV, false},
        {"kitty", "kitty", PasteChord::controlShiftV, false},
        {"Alacritty", "Alacritty", PasteChord::controlShiftV, false},
        {"foot", "foot", PasteChord::controlShiftV, false},
        {"org.wezfurlong.wezterm", "org.wezfurlong.wezterm", PasteChord::controlShiftV, false},
        {"xfce4-terminal", "Xfce4-terminal", PasteChord::controlShiftV, false},
        {"Navigator", "firefox-esr", PasteChord::controlV, false},
        {"gedit", "Gedit", PasteChord::controlV, false},
        {"", "", PasteChord::controlV, false},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(pasteChordForWindowClass(testCase.instance, testCase.className), testCase.chord)
            << testCase.instance;
        EXPECT_EQ(pasteOffUntilLookedForWindowClass(testCase.instance, testCase.className),
                  testCase.pasteOffUntilLooked)
            << testCase.instance;
    }
}

TEST(Utf8DecodingTest, MalformedBytesBecomeReplacementCharacters) {
    EXPECT_EQ(decodeUtf8("a\xC3\xA9\xE6\xBC\xA2"), U"aé漢");
    EXPECT_EQ(decodeUtf8("\xC3"), U"\uFFFD");
    EXPECT_EQ(decodeUtf8("\xC0\xAF"), U"\uFFFD\uFFFD");            // overlong
    EXPECT_EQ(decodeUtf8("\xED\xA0\x80"), U"\uFFFD\uFFFD\uFFFD");  // a surrogate
}

}  // namespace
}  // namespace dictova
