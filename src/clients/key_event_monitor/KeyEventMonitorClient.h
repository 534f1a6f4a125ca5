#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "arch/DependencyKeys.h"
#include "clients/key_event_monitor/KeyEventBackend.h"
#include "arch/AsyncStream.h"
#include "core/hotkey/HotKey.h"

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
    std::function<std::shared_ptr<KeyEventStream>()> listenForKeyPress;
    std::function<KeyEventMonitorToken(KeyEventHandler)> handleKeyEvent;
    std::function<KeyEventMonitorToken(InputEventHandler)> handleInputEvent;
    std::function<void()> startMonitoring;
    std::function<void()> stopMonitoring;
    // Declares, under an owner's name ("dictationHotkey", "dictationEscape",
    // "pasteLastTranscript", ...), the chords whose events that owner's handler may swallow,
    // replacing what the owner declared before; an empty list withdraws them.
    std::function<void(const std::string& owner, std::vector<ChordGrab> chords)>
        setSwallowableChords;

    // A monitor whose backend delivers nothing and holds no grants, on the main executor:
    // registrations work, no event ever arrives.
    static KeyEventMonitorClient testValue();
};

}  // namespace dictova
