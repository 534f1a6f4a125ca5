// The X server going away under the running program (a crashed or stopped session, a killed
// Xvfb). Left alone, the process ends on the spot, from whichever thread noticed first and with
// every other thread still running, which crashes in the exit handlers and skips quitting's
// clean-up: Xlib's fatal I/O error handler exits, and Qt's X11 layer exits from inside the event
// loop once its own connection reports the break (saying so through the message handler first).
// Both are routed into one orderly ending instead.
#pragma once

#include <functional>

namespace dictova {

class LostDisplay {
  public:
    // The status the process ends with once its display is gone.
    static constexpr int exitStatus = 1;

    // While this object lives, once the application's own display connection has broken,
    // `saveAndRestore` runs once on the main thread (the documents, the recording's changes to
    // the sound and the players); then, and after this object too, the process ends with
    // `exitStatus` without running exit handlers. Made on the main thread once the application
    // exists, and only one at a time.
    explicit LostDisplay(std::function<void()> saveAndRestore);
    ~LostDisplay();
    LostDisplay(const LostDisplay&) = delete;
    LostDisplay& operator=(const LostDisplay&) = delete;

    // Whether the application's display connection has broken (callable from any thread).
    static bool connectionBroken();
};

}  // namespace dictova
