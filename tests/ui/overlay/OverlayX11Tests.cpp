// The overlay on a real X server: it must never take the keyboard focus from the application
// the text goes to, and clicks on it must reach the window below.
// gtest first: Xlib defines macros (None, Bool) that clash with its names.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdlib>

#include "support/FocusedX11Window.h"
#include "support/XvfbApplication.h"
#include "ui/overlay/InvisibleWindow.h"

namespace dictova {
namespace {

// Another client's window covering the screen, holding the keyboard focus.
class ProbeWindow {
  public:
    explicit ProbeWindow(const std::string& display)
        : window_(display, 640, 480, ButtonPressMask | FocusChangeMask),
          display_(window_.display()) {}

    Display* display() const { return display_; }
    Window window() const { return window_.window(); }

    Window focus() const {
        Window focused = 0;
        int revert = 0;
        XGetInputFocus(display_, &focused, &revert);
        return focused;
    }

    // The first button press that reaches this window within a few seconds.
    std::optional<QPoint> awaitButtonPress() {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 3000) {
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type == ButtonPress)
                    return QPoint(event.xbutton.x_root, event.xbutton.y_root);
            }
            QThread::msleep(10);
        }
        return std::nullopt;
    }

  private:
    testing::FocusedX11Window window_;
    Display* display_;
};

void settle() {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 300) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
}

OverlayInput speaking() {
    OverlayInput input;
    input.isRecording = true;
    input.meter.averagePower = 0.5;
    return input;
}

class OverlayX11 : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(testing::xvfbServer().display().empty()) << "Xvfb did not start";
        testing::xvfbApplication();
    }
};

TEST_F(OverlayX11, ShowingTheOverlayLeavesTheFocusWhereItWas) {
    ProbeWindow probe(testing::xvfbServer().display());
    ASSERT_EQ(probe.focus(), probe.window());

    InvisibleWindow overlay(PixelCharacter::blackBear, true);
    overlay.setInput(speaking());
    settle();

    XWindowAttributes attributes{};
    ASSERT_TRUE(
        XGetWindowAttributes(probe.display(), static_cast<Window>(overlay.winId()), &attributes));
    EXPECT_EQ(attributes.map_state, IsViewable);
    EXPECT_EQ(probe.focus(), probe.window());
    EXPECT_FALSE(overlay.isActiveWindow());

    // New stages (wider capsule, new text) do not take it either.
    OverlayInput failed;
    failed.errorMessage = "Something went wrong";
    overlay.setInput(failed);
    settle();
    EXPECT_EQ(probe.focus(), probe.window());
}

TEST_F(OverlayX11, ClicksOnTheOverlayReachTheWindowBelow) {
    ProbeWindow probe(testing::xvfbServer().display());
    InvisibleWindow overlay(PixelCharacter::muntjac, true);
    overlay.setInput(speaking());
    settle();

    const QRect frame = overlay.frameGeometry();
    ASSERT_EQ(frame.width(), 100);
    const QPoint target = frame.center();
    // The overlay sits at the top centre of the 640-pixel screen, 28 pixels down.
    EXPECT_EQ(frame.top(), 28);
    EXPECT_EQ(frame.left(), (640 - 100) / 2);

    // The window at that point is the overlay (it is on top), yet the click goes through it.
    XTestFakeMotionEvent(probe.display(), 0, target.x(), target.y(), CurrentTime);
    XTestFakeButtonEvent(probe.display(), 1, True, CurrentTime);
    XTestFakeButtonEvent(probe.display(), 1, False, CurrentTime);
    XSync(probe.display(), False);
    settle();

    const auto press = probe.awaitButtonPress();
    ASSERT_TRUE(press.has_value()) << "the click did not reach the window below";
    EXPECT_EQ(*press, target);
    EXPECT_EQ(probe.focus(), probe.window());
}

}  // namespace
}  // namespace dictova
