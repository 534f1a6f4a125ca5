/*
 * Starts a terminal whose tab runs a small shell reader, and follows that reader through two files
 * in the window's folder: a marker that says it runs, and the bytes it has received. Waiting is
 * done by polling those files. The first failure is kept in problem_, which makes later readiness
 * checks fail at once.
 */
#include "support/TerminalWindow.h"

#include <filesystem>

#include "support/Polling.h"
#include "support/XTestKeyboard.h"

// Last: Xlib's macros clash with other headers.
#include <X11/keysym.h>

namespace dictova::testing {

void TerminalWindow::startWithoutBus(const std::string& display,
                                     std::vector<std::string> terminal) {
    // Copied first, because the vector is moved from before the message may need the name.
    const std::string name = terminal.front();
    ChildProcess::Options options;
    options.arguments = std::move(terminal);
    for (auto& argument : readerCommand()) {
        options.arguments.push_back(std::move(argument));
    }
    const auto environment = privateEnvironment(display, folder_.path());
    options.environment.insert(environment.begin(), environment.end());
    options.environment.insert({{"WAYLAND_DISPLAY", std::nullopt},
                                {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
                                {"LANG", "C.UTF-8"},
                                {"LC_ALL", "C.UTF-8"}});
    options.outputFile = (folder_ / "output").string();
    process_ = std::make_unique<ChildProcess>(std::move(options));
    if (!process_->started()) {
        problem_ = name + " did not start";
    }
}

std::vector<std::string> TerminalWindow::readerCommand() const {
    const std::string received = (folder_ / "received").string();
    // The marker appears only after stty has succeeded, so no key sent after it meets echo or line
    // editing. exec puts cat in the shell's place, reading the terminal directly.
    return {"sh", "-c",
            "stty raw -echo && : > '" + received + ".ready' && exec cat > '" + received + "'"};
}

bool TerminalWindow::waitUntilReady(std::chrono::milliseconds timeout) {
    if (!problem_.empty()) {
        return false;
    }
    const bool ready =
        pollUntil([&] { return std::filesystem::exists(folder_ / "received.ready"); }, timeout,
                  std::chrono::milliseconds(50));
    if (!ready) {
        problem_ = "the terminal's reader never ran";
    }
    return ready;
}

std::string TerminalWindow::received() const {
    const auto file = folder_ / "received";
    // The marker is written before cat's output file is opened, so for a moment the reader is
    // ready and this file does not exist yet.
    return std::filesystem::exists(file) ? readFile(file) : std::string();
}

bool TerminalWindow::waitForReceived(const std::string& expected,
                                     std::chrono::milliseconds timeout) {
    // Compares everything received since the start, so the periods left by waitUntilTakingKeys
    // count: after two of them, a pasted "hi" has to be expected as "..hi".
    return pollUntil([&] { return received() == expected; }, timeout,
                     std::chrono::milliseconds(20));
}

bool TerminalWindow::waitUntilTakingKeys(XTestKeyboard& keyboard) {
    using std::chrono::milliseconds;
    if (!waitUntilReady()) {
        return false;
    }
    const bool taken = pollUntil(
        [&] {
            // Each tap gets up to 500 ms to show up before the next is sent, which makes about 60
            // taps in 30 seconds. The outer poll needs no pause of its own, as the inner one
            // already waits. A slow terminal may deliver several taps together.
            keyboard.tap(XK_period);
            return pollUntil([&] { return received().find('.') != std::string::npos; },
                             milliseconds(500), milliseconds(20));
        },
        std::chrono::seconds(30), milliseconds(0));
    if (!taken) {
        problem_ = "the terminal never took a key";
    }
    return taken;
}

}  // namespace dictova::testing
