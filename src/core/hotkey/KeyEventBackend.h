#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/hotkey/HotKey.h"

namespace dictova {

// One input observation as a backend reports it, before the monitor turns it into a KeyEvent.
struct BackendEvent {
    enum class Type { keyDown, keyUp, flagsChanged, mouseDown };

    Type type = Type::keyDown;
    // The key under the live layout; backends fill it for keyDown only.
    std::optional<Key> key;
    // The modifier keys held once this event is applied, in the ModifierFlags layout, with the
    // left/right key bits of each held key and its kind bit; fn while the Fn key is held.
    std::uint64_t flags = 0;
    // This event is the Fn key itself going down or up.
    bool isFnKey = false;
};

// A chord that a handler may swallow. The backend makes sure such events can be kept from the
// focused application (X11 needs a grab taken beforehand); every other event is only observed.
struct ChordGrab {
    Key key = Key::escape;
    // The modifiers that must be held, by kind (sides are left to the handlers); none: whatever
    // modifiers are held.
    std::optional<Modifiers> modifiers;

    bool operator==(const ChordGrab&) const = default;
};

// The grab for a configured hotkey: its key with exactly its modifier kinds; none for a
// modifier-only hotkey, which is observed and never swallowed.
inline std::optional<ChordGrab> chordGrabFor(const HotKey& hotkey) {
    if (!hotkey.key) {
        return std::nullopt;
    }
    return ChordGrab{*hotkey.key, hotkey.modifiers};
}

// Escape with whatever modifiers are held: what a running dictation may swallow.
inline const ChordGrab escapeGrab{Key::escape, std::nullopt};

enum class TapDisabledCause { timeout, userInput };

// The system-wide source of key and mouse events. X11 implements it with XInput2 raw events and
// passive grabs; a Wayland session would need evdev and uinput behind the same interface.
class KeyEventBackend {
  public:
    // Answers true to swallow the event.
    using EventHandler = std::function<bool(const BackendEvent&)>;
    using DisabledHandler = std::function<void(TapDisabledCause)>;

    virtual ~KeyEventBackend() = default;

    // The two grants the monitor needs, read afresh on every call, from any thread:
    // accessibility is the right to post synthetic input, input monitoring the right to observe
    // all input.
    virtual bool accessibilityTrusted() = 0;
    virtual bool inputMonitoringGranted() = 0;
    // Whether the two grants can change while a tap of this backend is installed. When they
    // cannot, a running tap needs no checks: the monitor's watchdog sleeps until the tap goes
    // down, and only polls again (for the grants and to rebuild the tap) while it is down.
    virtual bool permissionsCanChange() const { return true; }

    // Main thread. Starts delivering events to `onEvent` on the main thread; false when the tap
    // cannot be made. `onDisabled` reports a tap that the system took down.
    virtual bool createTap(EventHandler onEvent, DisabledHandler onDisabled) = 0;
    // Main thread. Stops delivery; harmless without a tap.
    virtual void removeTap() = 0;
    // Main thread. The chords that may be swallowed from now on, replacing the previous list.
    virtual void setGrabs(const std::vector<ChordGrab>& grabs) = 0;
    // Main thread. Taps one harmless key while a key of one of these modifiers' kinds is
    // physically held, so that the focused application takes that key's coming release for the
    // end of a chord and not for a lone tap. False, and nothing is sent, when none is held any
    // more or the tap cannot be posted.
    virtual bool maskModifierTap(const Modifiers& modifiers) = 0;
};

// Delivers nothing and holds no grants, so no tap ever starts: a session without a backend of its
// own (no X server) and the test value.
class InertKeyEventBackend final : public KeyEventBackend {
  public:
    bool accessibilityTrusted() override { return false; }
    bool inputMonitoringGranted() override { return false; }
    bool permissionsCanChange() const override { return false; }
    bool createTap(EventHandler, DisabledHandler) override { return false; }
    void removeTap() override {}
    void setGrabs(const std::vector<ChordGrab>&) override {}
    bool maskModifierTap(const Modifiers&) override { return false; }
};

}  // namespace dictova
