// The first-start window under a real window manager: it asks the window manager, in the Motif
// hints every X11 window manager reads, to offer no close, minimise, maximise or resize for it.
#include <gtest/gtest.h>

#include <QApplication>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "arch/MainExecutor.h"
#include "arch/Store.h"
#include "clients/app_events/AppEventsClient.h"
#include "features/app/AppFeature.h"
#include "support/OpenboxWindowManager.h"
#include "support/Polling.h"
#include "support/TestHome.h"
#include "support/XvfbApplication.h"
#include "ui/app/OnboardingWindow.h"

// Xlib last: its macros (None, Bool, Status) clash with names in Qt's headers.
#include <X11/Xlib.h>

namespace dictova {
namespace {

// The 32-bit values of `window`'s property `name` (as longs, as Xlib hands them), at most
// `most` of them; empty when it has none.
std::vector<long> property(Display* display, Window window, const char* name, long most) {
    std::vector<long> values;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, most, False,
                           AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
        data != nullptr) {
        const auto* longs = reinterpret_cast<const long*>(data);
        values.assign(longs, longs + count);
        XFree(data);
    }
    return values;
}

// The names of the _NET_WM_ALLOWED_ACTIONS the window manager has set on `window`; empty
// until it has.
std::set<std::string> allowedActions(Display* display, Window window) {
    std::set<std::string> names;
    for (const long atom : property(display, window, "_NET_WM_ALLOWED_ACTIONS", 64)) {
        if (char* name = XGetAtomName(display, static_cast<Atom>(atom))) {
            names.insert(name);
            XFree(name);
        }
    }
    return names;
}

TEST(OnboardingWindowX11, AsksForNeitherCloseNorMinimiseNorMaximiseNorResize) {
    ASSERT_FALSE(testing::xvfbServer().display().empty());
    testing::OpenboxWindowManager openbox(testing::xvfbServer().display());
    ASSERT_TRUE(openbox.waitUntilManaging()) << openbox.output();
    testing::xvfbApplication();

    testing::TestHome home;
    auto executor = std::make_shared<ManualMainExecutor>();
    ScopedMainExecutor scope{executor};
    Dependencies dependencies = Dependencies::test();
    AppEventsClient events;
    events.post = [](AppEvent) {};
    dependencies.set(events);
    auto store = std::make_unique<Store<AppFeature>>(AppFeature::State{}, dependencies, executor);
    {
        OnboardingWindow window(store->scope(AppFeature::onboardingScope()));
        window.show();
        Display* display = XOpenDisplay(testing::xvfbServer().display().c_str());
        ASSERT_NE(display, nullptr);
        std::set<std::string> actions;
        testing::pollUntil(
            [&] {
                QApplication::processEvents();
                actions = allowedActions(display, static_cast<Window>(window.winId()));
                return !actions.empty();
            },
            std::chrono::seconds(10), std::chrono::milliseconds(20));
        // Flags, functions, decorations.
        const std::vector<long> hints =
            property(display, static_cast<Window>(window.winId()), "_MOTIF_WM_HINTS", 3);
        XCloseDisplay(display);

        // Functions given (bit 0) and decorations given (bit 1); of the functions only move
        // (4): not all (1), resize (2), minimise (8), maximise (16) or close (32); of the
        // decorations border (2) and title (8), no minimise (32) or maximise (64) button.
        ASSERT_EQ(hints.size(), 3u);
        EXPECT_EQ(hints[0] & 3, 3);
        EXPECT_EQ(hints[1], 4);
        EXPECT_EQ(hints[2], 2 | 8);

        // openbox takes resize and maximise away; it keeps close and minimise for every
        // window by its own rule, whatever a program asks.
        ASSERT_TRUE(actions.contains("_NET_WM_ACTION_MOVE")) << "not managed";
        for (const char* refused : {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT",
                                    "_NET_WM_ACTION_RESIZE"}) {
            EXPECT_FALSE(actions.contains(refused)) << refused;
        }
        EXPECT_EQ(window.size(), QSize(620, 720));
    }
    store.reset();
    resetSharedValuesForTesting();
}

}  // namespace
}  // namespace dictova
