// A terminal emulator's window on a test display. Instead of a shell, its tab runs a reader
// that keeps every byte the terminal hands it (raw mode, no echo) in a file, so a test sees
// exactly what a paste or a key delivered, "^[" included. The terminals themselves
// (GnomeTerminalWindow, KittyWindow) say how they are started.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/TemporaryFolder.h"

namespace dictova::testing {

class XTestKeyboard;

class TerminalWindow {
  public:
    virtual ~TerminalWindow() = default;
    TerminalWindow(const TerminalWindow&) = delete;
    TerminalWindow& operator=(const TerminalWindow&) = delete;

    // The window is open and its reader runs; else why not, in `problem()`.
    bool waitUntilReady(std::chrono::milliseconds timeout = std::chrono::seconds(60));
    const std::string& problem() const { return problem_; }
    // Every byte the terminal has handed its reader so far.
    std::string received() const;
    bool waitForReceived(const std::string& expected, std::chrono::milliseconds timeout);
    // The reader runs before the window manager has focused the window and the terminal has
    // drawn it: a key typed on `keyboard` until one arrives tells when it takes input, as a
    // person waits for the cursor. The reader then holds one "." or more; else why not, in
    // `problem()`.
    bool waitUntilTakingKeys(XTestKeyboard& keyboard);

  protected:
    TerminalWindow() = default;
    // The command the tab runs: the reader.
    std::vector<std::string> readerCommand() const;
    // Starts `terminal` (its program and options) running the reader on `display`, with the
    // terminal's own home, in a C.UTF-8 locale and without Wayland or a session bus; else why
    // not, in `problem()`.
    void startWithoutBus(const std::string& display, std::vector<std::string> terminal);

    // The terminal's home, settings and runtime folder: nothing of the user's is used.
    TemporaryFolder folder_;
    std::string problem_;
    // Declared after the folder, so that it ends before the folder goes.
    std::unique_ptr<ChildProcess> process_;
};

}  // namespace dictova::testing
