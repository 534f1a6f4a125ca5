// gtest first: Xlib defines macros (None, Bool) that clash with its names.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdlib.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "app/live/frontmost_application/FrontmostApplicationClientLive.h"
#include "platform/desktop/ActiveApplication.h"
#include "support/TemporaryFolder.h"
#include "support/TextProbe.h"
#include "support/XvfbServer.h"

namespace dictova {
namespace {

using testing::TextProbe;

// One private display for the program. Xvfb runs no window manager, so the tests name the
// active window on the root themselves, as a window manager would. The desktop entries are
// looked up in a folder of the test's own, never the machine's.
struct Desktop {
    testing::XvfbServer xvfb;
    testing::TemporaryFolder data;

    Desktop() {
        ::setenv("DISPLAY", xvfb.display().c_str(), 1);
        ::setenv("XDG_DATA_HOME", (data / "home").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (data / "system").c_str(), 1);
        std::filesystem::create_directories(data / "home" / "applications");
    }
};

Desktop& desktop() {
    static Desktop instance;
    return instance;
}

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

class FrontmostApplicationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(desktop().xvfb.display().empty()) << "Xvfb did not start";
        display_.reset(XOpenDisplay(desktop().xvfb.display().c_str()));
        ASSERT_TRUE(display_);
    }
    void TearDown() override {
        if (display_) {
            XDeleteProperty(x(), DefaultRootWindow(x()), atom("_NET_ACTIVE_WINDOW"));
            XSync(x(), False);
        }
        std::filesystem::remove_all(desktop().data / "home" / "applications");
        std::filesystem::create_directories(desktop().data / "home" / "applications");
    }

    Display* x() const { return display_.get(); }
    Atom atom(const char* name) const { return XInternAtom(x(), name, False); }

    void setActiveWindow(unsigned long window) {
        const long value = static_cast<long>(window);
        XChangeProperty(x(), DefaultRootWindow(x()), atom("_NET_ACTIVE_WINDOW"), XA_WINDOW, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&value), 1);
        XSync(x(), False);
    }

    // A bare window of our own connection, with a window class when one is given.
    Window makeWindow(std::optional<std::string> instance, std::optional<std::string> className) {
        const Window window =
            XCreateSimpleWindow(x(), DefaultRootWindow(x()), 0, 0, 10, 10, 0, 0, 0);
        if (instance || className) {
            std::string name = instance.value_or(""), klass = className.value_or("");
            XClassHint hint{name.data(), klass.data()};
            XSetClassHint(x(), window, &hint);
        }
        XSync(x(), False);
        return window;
    }

    void setApplicationID(Window window, const std::string& id) {
        XChangeProperty(x(), window, atom("_GTK_APPLICATION_ID"), atom("UTF8_STRING"), 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(id.data()),
                        static_cast<int>(id.size()));
        XSync(x(), False);
    }

    static void writeEntry(const std::string& fileName, const std::string& content) {
        std::ofstream(desktop().data / "home" / "applications" / fileName) << content;
    }

  private:
    std::unique_ptr<Display, DisplayCloser> display_;
};

TEST_F(FrontmostApplicationTest, NamesTheFocusedProbeByItsWindowClass) {
    TextProbe probe({.display = desktop().xvfb.display(),
                     .instanceName = "dictova-probe",
                     .className = "Dictova-probe"});
    ASSERT_TRUE(probe.waitUntilReady());
    setActiveWindow(probe.window());

    const auto client = frontmostApplicationClientLive();
    EXPECT_EQ(client.frontmostApplication(),
              (FrontmostApplication{"Dictova-probe", "Dictova-probe"}));

    // Its desktop entry, found under the class in lower case, gives the name people know.
    writeEntry("dictova-probe.desktop",
               "[Desktop Entry]\nType=Application\n[Desktop Action x]\nName=Not this\n");
    EXPECT_EQ(client.frontmostApplication(),
              (FrontmostApplication{"Dictova-probe", "Dictova-probe"}));
    writeEntry("dictova-probe.desktop",
               "[Desktop Action x]\nName=Not this\n[Desktop Entry]\nName=Probe Editor\n");
    EXPECT_EQ(client.frontmostApplication(),
              (FrontmostApplication{"Dictova-probe", "Probe Editor"}));
}

TEST_F(FrontmostApplicationTest, TheGtkApplicationIdComesBeforeTheClass) {
    const Window window = makeWindow("gnome-text-editor", "Gnome-text-editor");
    setApplicationID(window, "org.gnome.TextEditor");
    setActiveWindow(window);
    writeEntry("org.gnome.TextEditor.desktop", "[Desktop Entry]\nName=Text Editor\n");
    const auto active = desktop::activeApplication(desktop().xvfb.display());
    ASSERT_TRUE(active);
    EXPECT_EQ(active->identifier, "org.gnome.TextEditor");
    EXPECT_EQ(active->name, "Text Editor");
    XDestroyWindow(x(), window);
}

TEST_F(FrontmostApplicationTest, NothingToNameGivesNone) {
    const Window unnamed = makeWindow(std::nullopt, std::nullopt);
    const Window gone = makeWindow("gone", "Gone");
    XDestroyWindow(x(), gone);
    XSync(x(), False);
    struct Case {
        const char* name;
        std::optional<unsigned long> active;  // none: the root carries no active window
    };
    const Case cases[] = {
        {"no active window named", std::nullopt},
        {"the desktop itself is active", 0},
        {"a window without a class or id", unnamed},
        // The window manager's property can name a window that has just closed; asking about
        // it must not end the program.
        {"a window that no longer exists", gone},
        {"nonsense in the property", 0x7ffffff},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.active) {
            setActiveWindow(*c.active);
        } else {
            XDeleteProperty(x(), DefaultRootWindow(x()), atom("_NET_ACTIVE_WINDOW"));
            XSync(x(), False);
        }
        EXPECT_EQ(desktop::activeApplication(desktop().xvfb.display()), std::nullopt);
    }
    XDestroyWindow(x(), unnamed);
}

TEST_F(FrontmostApplicationTest, WithoutADisplayThereIsNoApplication) {
    // A display number nobody serves.
    EXPECT_EQ(desktop::activeApplication(":4093"), std::nullopt);
}

}  // namespace
}  // namespace dictova
