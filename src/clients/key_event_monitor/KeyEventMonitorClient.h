#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "arch/AsyncStream.h"
#include "arch/DependencyKeys.h"
#include "arch/Operation.h"
#include "core/hotkey/HotKey.h"
#include "core/hotkey/KeyEventBackend.h"
#include "core/hotkey/LoneModifierMask.h"

namespace dictova {

// Returned by a handler registration; cancelHandler removes the handler (from any thread,
// harmless when repeated or once the monitor is gone).
struct KeyEventMonitorToken {
    std::function<void()> cancelHandler;
};

using KeyEventStream = AsyncStream<KeyEvent>;
using KeyEventHandler = std::function<bool(const KeyEvent&)>;
using InputEventHandler = std::function<bool(const InputEvent&)>;

// The application's one source of global keyboard and mouse input. Handlers run on the main
// thread; one that answers true swallows the event, which works only for the chords declared
// through setSwallowableChords (a modifier-only chord is never swallowed, only observed).
struct KeyEventMonitorClient {
    static constexpr std::string_view key = DependencyKeys::keyEventMonitor;

    // A stream of every key event; its handler never swallows. Finishing or dropping the stream
    // removes the handler.
    Operation<std::shared_ptr<KeyEventStream>()> listenForKeyPress{
        "KeyEventMonitorClient.listenForKeyPress", finishedStream()};
    Operation<KeyEventMonitorToken(KeyEventHandler)> handleKeyEvent{
        "KeyEventMonitorClient.handleKeyEvent", KeyEventMonitorToken{[] {}}};
    Operation<KeyEventMonitorToken(InputEventHandler)> handleInputEvent{
        "KeyEventMonitorClient.handleInputEvent", KeyEventMonitorToken{[] {}}};
    Operation<void()> startMonitoring{"KeyEventMonitorClient.startMonitoring"};
    Operation<void()> stopMonitoring{"KeyEventMonitorClient.stopMonitoring"};
    // Declares, under an owner's name ("dictationHotkey", "dictationEscape",
    // "pasteLastTranscript", ...), the chords whose events that owner's handler may swallow,
    // replacing what the owner declared before; an empty list withdraws them.
    Operation<void(const std::string& owner, std::vector<ChordGrab> chords)> setSwallowableChords{
        "KeyEventMonitorClient.setSwallowableChords"};
    // Main thread. Keeps the focused application from taking a consumed press of a
    // modifier-only hotkey for a lone tap of its modifier: a harmless key is tapped while the
    // modifier is still held, after the request's delay and only if it is still due. A newer
    // request replaces one still waiting.
    Operation<void(MaskTapRequest)> maskLoneModifier{"KeyEventMonitorClient.maskLoneModifier"};

    // Every operation unimplemented. The live value is assembled where the application wires
    // its clients (it needs the desktop's backend).
    static KeyEventMonitorClient testValue() { return {}; }
    // A real monitor on a backend that delivers nothing and holds no grants, on the process's
    // main executor: registrations work, no event ever arrives.
    static KeyEventMonitorClient inert();

  private:
    static std::shared_ptr<KeyEventStream> finishedStream() {
        auto stream = std::make_shared<KeyEventStream>();
        stream->finish();
        return stream;
    }
};

}  // namespace dictova
