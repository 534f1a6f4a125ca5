#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "arch/MainExecutor.h"
#include "core/hotkey/KeyEventBackend.h"
#include "platform/x11/X11Display.h"
#include "platform/x11/X11KeyInjector.h"
#include "platform/x11/X11KeyboardLayout.h"

typedef union _XEvent XEvent;

namespace dictova {

// Key and mouse events of an X11 session. Everything is observed through XInput2 raw events on a
// connection of our own, read on the main thread. Swallowing needs more, since raw events only
// listen: the chords that may be swallowed are passively grabbed in synchronous mode, so the
// keyboard waits while the handlers decide, and an event they let pass is replayed to the
// focused window. Modifier-only chords are never grabbed.
class X11KeyEventBackend final : public KeyEventBackend {
  public:
    explicit X11KeyEventBackend(std::shared_ptr<MainExecutor> mainThread,
                                std::string displayName = "");
    ~X11KeyEventBackend() override;

    bool accessibilityTrusted() override;
    bool inputMonitoringGranted() override;
    // The grants are the extensions the server offers (see X11Capabilities), which stay as they
    // are while the server runs; a server that goes away breaks the tap's own connection too, and
    // the tap reports itself disabled. So nothing can change under a running tap.
    bool permissionsCanChange() const override { return false; }
    bool createTap(EventHandler onEvent, DisabledHandler onDisabled) override;
    void removeTap() override;
    void setGrabs(const std::vector<ChordGrab>& grabs) override;
    bool maskModifierTap(const Modifiers& modifiers) override;

    // Main thread: reads everything the server has sent (the run loop calls it when the
    // connection is readable).
    void dispatch();

  private:
    struct Seen {
        bool press;
        std::uint32_t keycode;
        unsigned long time;
        bool verdict;
    };

    X11Capabilities capabilities();
    void handleEvent(XEvent& event);
    void handleGrabbedKey(XEvent& event);
    bool processKey(bool press, std::uint32_t keycode, unsigned long time);
    const Seen* findSeen(bool press, std::uint32_t keycode, unsigned long time) const;
    std::uint64_t heldFlags() const;
    void reloadLayout();
    void readModifierMasks();
    void applyGrabs();
    void releaseGrabs();
    void askWindowManagerToCatchUp();
    bool waitingForWindowManager();
    void loseConnection();
    void dispatchQueuedSoon();

    const std::shared_ptr<MainExecutor> mainThread_;
    const std::string displayName_;

    // Main thread only.
    std::unique_ptr<X11Display> connection_;
    std::unique_ptr<MainExecutor::Watch> watch_;
    std::unique_ptr<X11KeyboardLayout> layout_;
    EventHandler onEvent_;
    DisabledHandler onDisabled_;
    int xiOpcode_ = 0;
    int xkbEventBase_ = 0;
    unsigned int commandMask_ = 0;
    unsigned int optionMask_ = 0;
    unsigned int numLockMask_ = 0;
    std::set<std::uint32_t> heldModifierKeys_;
    // Keys whose press was swallowed and that are still down: their repeats are swallowed too.
    std::set<std::uint32_t> swallowedKeys_;
    std::deque<Seen> seen_;
    std::vector<ChordGrab> wantedGrabs_;
    // Opened at the first mask tap; XTest events go out on a connection of their own.
    std::unique_ptr<X11KeyInjector> injector_;
    std::set<std::pair<std::uint32_t, unsigned int>> activeGrabs_;
    // A window manager takes its own keys anew when the keyboard changes (openbox lets go of
    // them all, then grabs them again, and does not try again when a grab is refused). A grab
    // of ours that lands in between leaves it without that binding until the next change; so
    // after a change our new grabs wait until it has answered a question asked after it. It
    // answers in order, once its own grabs are in.
    unsigned long windowManagerQuestion_ = 0;  // the window the questions are about
    int windowManagerAnswersDue_ = 0;
    std::chrono::steady_clock::time_point windowManagerPatience_;
    bool grabsWaiting_ = false;
};

// The key-event backend of this desktop session: X11 when a display can be opened, else one
// that holds no grants (a Wayland session without an X server needs its own backend).
std::shared_ptr<KeyEventBackend> makeDesktopKeyEventBackend(
    std::shared_ptr<MainExecutor> mainThread);

}  // namespace dictova
