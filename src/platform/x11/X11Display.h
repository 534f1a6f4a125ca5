#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace dictova {

// One Xlib connection of our own. A lost server marks it broken instead of ending the process
// (Xlib's default on an I/O error); every user checks isBroken() before relying on it. Closing
// a broken connection, or one whose server went away, sends nothing and waits for nothing.
class X11Display {
  public:
    // The display named by `name`, or by $DISPLAY when empty; null when it cannot be opened.
    static std::unique_ptr<X11Display> open(const std::string& name = "");
    ~X11Display();
    X11Display(const X11Display&) = delete;
    X11Display& operator=(const X11Display&) = delete;

    Display* get() const { return display_; }
    bool isBroken() const { return broken_; }

  private:
    explicit X11Display(Display* display);
    static void onIOError(Display* display, void* self);
    // Broken, or the server is gone, as far as can be told without asking it.
    bool isGone() const;

    Display* display_;
    std::atomic<bool> broken_{false};
};

// Runs Xlib requests with protocol errors counted instead of reported (a failed grab is an
// ordinary outcome: another program may hold the same chord).
class X11ErrorTrap {
  public:
    explicit X11ErrorTrap(Display* display);
    ~X11ErrorTrap();
    // Waits for the server to answer everything sent so far; true when an error came back.
    bool sync();

  private:
    Display* display_;
    int (*previous_)(Display*, void*);
};

// The 32-bit items (windows, atoms, cardinals) of a window's property of `type`, at most
// `limit` of them; none when the window lacks it or holds it in another type or format. Run it
// under an X11ErrorTrap when the window may be gone.
std::vector<unsigned long> windowPropertyItems(Display* display, unsigned long window,
                                               unsigned long property, unsigned long type,
                                               long limit = 1);

// What the X server offers this program: XInput2 raw events (observing all input, our "input
// monitoring") and XTest (posting synthetic input, our "accessibility").
struct X11Capabilities {
    bool rawInput = false;
    bool syntheticInput = false;
};
X11Capabilities probeX11Capabilities(Display* display);
// Tells the server this connection speaks XInput 2.2; whether raw key events then reach it
// whoever holds a grab (XInput 2.1 on). Open the display's probe first (probeX11Display):
// see there.
bool announceRawInput(Display* display);

// What the display named by `name` (empty: $DISPLAY) offers, over the process's one probe
// connection to that display (kept open; callable from any thread): asked once per connection,
// while every call checks that the server is still there. `problem` says why nothing is offered
// ("no X display", "X display lost"), empty otherwise.
struct X11DisplayProbe {
    X11Capabilities capabilities;
    std::string problem;
};
X11DisplayProbe probeX11Display(const std::string& name);

}  // namespace dictova
