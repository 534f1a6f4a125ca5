// Notices the session bus going away and a bus answering at its address again, as happens when
// a desktop session's bus daemon crashes and is started anew. What holds a connection of its own
// for the program's life (the tray icon, which Qt docks over the bus once) has to be set up
// again on the new bus; the watch says when.
//
// The watch keeps one quiet connection of its own to the bus, with no calls on it: its closing
// is the news of the loss, delivered by GLib without any polling. Only while the bus is gone is
// it looked for again, after 1, 2, 4, ... seconds, at most every 30. Connecting runs on GLib's
// worker thread; nothing here blocks the caller.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace dictova {

// GLib's process-wide session connection, which libraries take for themselves (the desktop's
// GSettings backend on a worker thread of its own, libsecret), ends the process with SIGTERM
// when the bus closes it. From this call on, no D-Bus connection of GLib's in the process does
// that, whoever made it, before or after, on whatever thread: the program outlives its bus and
// the watch below brings what depends on the bus back. Called first thing in main; more calls
// change nothing.
void keepRunningWhenTheBusCloses();

class SessionBusWatch {
  public:
    struct Handlers {
        std::function<void()> lost;      // the bus closed the connection (logged already)
        std::function<void()> returned;  // a bus answers again after a loss (logged already)
    };
    struct Timing {
        std::chrono::milliseconds firstRetry{1000};
        std::chrono::milliseconds longestRetry{30000};
    };

    // Watches the bus of DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus. Without either,
    // or when no bus answers at the start, there is nothing to come back to and nothing is
    // watched. Made on the main thread, whose GLib main context runs the handlers (Qt's event
    // loop runs that context on Linux).
    explicit SessionBusWatch(Handlers handlers);
    SessionBusWatch(Handlers handlers, Timing timing);
    ~SessionBusWatch();
    SessionBusWatch(const SessionBusWatch&) = delete;
    SessionBusWatch& operator=(const SessionBusWatch&) = delete;

    // Whether the watch's connection is open now.
    bool connected() const;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace dictova
