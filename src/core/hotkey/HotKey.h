#pragma once

#include <optional>
#include <string>
#include <variant>

#include "core/hotkey/Key.h"
#include "core/hotkey/Modifier.h"
#include "core/json/Json.h"

namespace dictova {

// The configured chord. Without a key it is a modifier-only hotkey (Option alone, say), which the
// state machine treats differently from a chord with a key.
struct HotKey {
    std::optional<Key> key;
    Modifiers modifiers;

    bool operator==(const HotKey&) const = default;
};

// A chord posted as synthetic key events by text insertion.
struct KeyboardCommand {
    std::optional<Key> key;
    Modifiers modifiers;

    bool operator==(const KeyboardCommand&) const = default;

    static const KeyboardCommand returnKey;
    static const KeyboardCommand commandReturn;
    static const KeyboardCommand shiftReturn;
};

// One observation of the keyboard. `key` is set only for a key press; a release or a modifier
// change carries no key and the side-aware modifiers still held.
struct KeyEvent {
    std::optional<Key> key;
    Modifiers modifiers;

    bool operator==(const KeyEvent&) const = default;
};

// What the key-event monitor hands to input handlers: a keyboard event or a mouse-button press.
class InputEvent {
  public:
    struct MouseClick {
        bool operator==(const MouseClick&) const = default;
    };

    static InputEvent keyboard(KeyEvent event) { return InputEvent(std::move(event)); }
    static InputEvent mouseClick() { return InputEvent(MouseClick{}); }

    bool isMouseClick() const { return std::holds_alternative<MouseClick>(event_); }
    // The keyboard event, or null for a mouse click.
    const KeyEvent* keyEvent() const { return std::get_if<KeyEvent>(&event_); }

    bool operator==(const InputEvent&) const = default;

  private:
    explicit InputEvent(std::variant<KeyEvent, MouseClick> event) : event_(std::move(event)) {}
    std::variant<KeyEvent, MouseClick> event_;
};

// The chord's label: the symbols of the display list, then the key's label (⌘⇧V, ⌥, ...).
std::string hotKeyDisplayString(const std::optional<Key>& key, const Modifiers& modifiers);

}  // namespace dictova

namespace dictova::json {

// {"kind": "command", "side": "left"}; also read from a bare kind name ("control").
template <>
struct JsonTraits<Modifier> {
    static Modifier read(const Json& value, const std::string& path);
    static Json write(const Modifier& value);
};

// {"modifiers": [...]}, duplicates collapse on reading.
template <>
struct JsonTraits<Modifiers> {
    static Modifiers read(const Json& value, const std::string& path);
    static Json write(const Modifiers& value);
};

// {"key": "v", "modifiers": {"modifiers": [...]}}; "key" is left out when there is none.
template <>
struct JsonTraits<HotKey> {
    static HotKey read(const Json& value, const std::string& path);
    static Json write(const HotKey& value);
};

template <>
struct JsonTraits<KeyboardCommand> {
    static KeyboardCommand read(const Json& value, const std::string& path);
    static Json write(const KeyboardCommand& value);
};

}  // namespace dictova::json
