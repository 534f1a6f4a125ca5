#include "platform/x11/X11KeyInjector.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "platform/x11/SyntheticKeyLedger.h"
#include "platform/x11/X11KeyboardLayout.h"

namespace dictova {
namespace {

using namespace std::chrono_literals;

// How long the focused application gets to read a changed keymap before a key of it arrives,
// and before the key is taken away again.
constexpr auto kKeymapSettle = 60ms;

bool isModifierKeysym(KeySym keysym) {
    switch (keysym) {
        case XK_Shift_L:
        case XK_Shift_R:
        case XK_Control_L:
        case XK_Control_R:
        case XK_Alt_L:
        case XK_Alt_R:
        case XK_Meta_L:
        case XK_Meta_R:
        case XK_Super_L:
        case XK_Super_R:
        case XK_Hyper_L:
        case XK_Hyper_R:
        case XK_ISO_Level3_Shift:
        case XK_ISO_Level5_Shift:
            return true;
        default:
            return false;
    }
}

unsigned long keysymForModifier(Modifier::Kind kind) {
    switch (kind) {
        case Modifier::Kind::command:
            return XK_Super_L;
        case Modifier::Kind::option:
            return XK_Alt_L;
        case Modifier::Kind::shift:
            return XK_Shift_L;
        case Modifier::Kind::control:
            return XK_Control_L;
        case Modifier::Kind::fn:
            return NoSymbol;
    }
    return NoSymbol;
}

struct KeyPlace {
    KeyCode keycode = 0;
    bool shifted = false;
};

}  // namespace

std::u32string decodeUtf8(std::string_view text) {
    std::u32string result;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int length = lead < 0x80           ? 1
                     : (lead >> 5) == 0x6  ? 2
                     : (lead >> 4) == 0xE  ? 3
                     : (lead >> 3) == 0x1E ? 4
                                           : 0;
        char32_t value = length == 1   ? lead
                         : length == 2 ? (lead & 0x1F)
                         : length == 3 ? (lead & 0x0F)
                                       : (lead & 0x07);
        bool valid = length > 0 && i + static_cast<std::size_t>(length) <= text.size();
        for (int k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            valid = (next & 0xC0) == 0x80;
            value = (value << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are no characters.
        if (valid && ((length == 2 && value < 0x80) || (length == 3 && value < 0x800) ||
                      (length == 4 && value < 0x10000) || value > 0x10FFFF ||
                      (value >= 0xD800 && value <= 0xDFFF))) {
            valid = false;
        }
        if (valid) {
            result.push_back(value);
            i += static_cast<std::size_t>(length);
        } else {
            result.push_back(U'\uFFFD');
            ++i;
        }
    }
    return result;
}

unsigned long keysymForCharacter(char32_t character) {
    if (character == U'\n' || character == U'\r') {
        return XK_Return;
    }
    if (character == U'\t') {
        return XK_Tab;
    }
    if (character < 0x20 || (character >= 0x7F && character < 0xA0)) {
        return NoSymbol;
    }
    // Latin-1 keysyms are the code points themselves; every other character has its Unicode
    // keysym.
    if (character < 0x100) {
        return character;
    }
    return 0x01000000UL | character;
}

std::unique_ptr<X11KeyInjector> X11KeyInjector::open(const std::string& name) {
    // The shared probe connection goes first: our connection makes XInput requests, and closing
    // it must never free XInput's process-wide record under another thread.
    probeX11Display(name);
    auto connection = X11Display::open(name);
    if (!connection) {
        return nullptr;
    }
    return std::unique_ptr<X11KeyInjector>(new X11KeyInjector(std::move(connection)));
}

X11KeyInjector::X11KeyInjector(std::unique_ptr<X11Display> connection)
    : connection_(std::move(connection)) {
    int event = 0, error = 0, major = 0, minor = 0;
    xtest_ = XTestQueryExtension(connection_->get(), &event, &error, &major, &minor);
    // Our events must not wait while another client holds the whole server.
    if (xtest_) {
        XTestGrabControl(connection_->get(), True);
    }
    // Raw key events tell the modifier wait of each release, also while our own hotkey grabs
    // hold the keyboard.
    rawKeys_ = announceRawInput(connection_->get());
}

void X11KeyInjector::post(std::uint32_t keycode, bool press) {
    SyntheticKeyLedger::shared().expect(keycode, press);
    XTestFakeKeyEvent(connection_->get(), keycode, press ? True : False, CurrentTime);
}

std::vector<std::uint32_t> X11KeyInjector::heldModifierKeycodes() {
    Display* display = connection_->get();
    char keys[32] = {};
    XQueryKeymap(display, keys);
    std::vector<std::uint32_t> held;
    for (std::uint32_t keycode = 8; keycode < 256; ++keycode) {
        if ((keys[keycode / 8] & (1 << (keycode % 8))) != 0 &&
            isModifierKeysym(XkbKeycodeToKeysym(display, static_cast<KeyCode>(keycode), 0, 0))) {
            held.push_back(keycode);
        }
    }
    return held;
}

bool X11KeyInjector::isDown(std::uint32_t keycode) {
    char keys[32] = {};
    XQueryKeymap(connection_->get(), keys);
    return keycode < 256 && (keys[keycode / 8] & (1 << (keycode % 8))) != 0;
}

bool X11KeyInjector::tapMaskKey() {
    std::lock_guard lock(mutex_);
    if (!xtest_ || connection_->isBroken()) {
        return false;
    }
    Display* display = connection_->get();
    // A press of a key that is down already would be dropped, and the tap with it.
    for (KeySym keysym : {XK_Control_L, XK_Control_R}) {
        const KeyCode keycode = XKeysymToKeycode(display, keysym);
        if (keycode == 0 || isDown(keycode)) {
            continue;
        }
        X11ErrorTrap trap(display);
        post(keycode, true);
        post(keycode, false);
        const bool failed = trap.sync();
        return !failed && !connection_->isBroken();
    }
    return false;
}

std::vector<std::uint32_t> X11KeyInjector::waitForModifiersUp(
    std::chrono::steady_clock::time_point deadline) {
    std::vector<std::uint32_t> held = heldModifierKeycodes();
    if (held.empty() || std::chrono::steady_clock::now() >= deadline) {
        return held;
    }
    Display* display = connection_->get();
    const Window root = DefaultRootWindow(display);
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
    auto listen = [&](bool on) {
        if (rawKeys_) {
            std::fill(std::begin(bits), std::end(bits), 0);
            if (on) {
                XISetMask(bits, XI_RawKeyPress);
                XISetMask(bits, XI_RawKeyRelease);
            }
            XISelectEvents(display, root, &mask, 1);
        }
        XSync(display, False);
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
        }
    };
    listen(true);
    const int fd = ConnectionNumber(display);
    while (!connection_->isBroken()) {
        // Looked at once listening, so a key that went up in between is not missed.
        held = heldModifierKeycodes();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (held.empty() || left.count() <= 0) {
            break;
        }
        if (XPending(display) > 0) {
            // The keymap's answer brought events along: the socket holds nothing to wake on.
        } else if (rawKeys_) {
            pollfd waiting{fd, POLLIN, 0};
            ::poll(&waiting, 1, static_cast<int>(left.count()));
        } else {
            std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(left, 10ms));
        }
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
        }
    }
    if (!connection_->isBroken()) {
        listen(false);
    }
    return held;
}

void X11KeyInjector::letGoOfModifiers(std::chrono::milliseconds patience) {
    std::lock_guard lock(mutex_);
    if (!xtest_ || connection_->isBroken()) {
        return;
    }
    const std::vector<std::uint32_t> held =
        waitForModifiersUp(std::chrono::steady_clock::now() + patience);
    if (held.empty()) {
        return;
    }
    // A release alone is dropped for a key that our XTest device did not press itself (the
    // user's keyboard did), so each key is pressed on our device first: for a key already down
    // that press changes nothing, and the release then lets it go in the application's eyes.
    X11ErrorTrap trap(connection_->get());
    for (std::uint32_t keycode : held) {
        post(keycode, true);
        post(keycode, false);
    }
    trap.sync();
}

bool X11KeyInjector::postChord(const std::vector<unsigned long>& modifierKeysyms,
                               unsigned long keysym) {
    const Chord chord{modifierKeysyms, keysym};
    return postChordWithin([&] { return std::optional{chord}; }, std::nullopt);
}

bool X11KeyInjector::postChordAlone(const std::function<std::optional<Chord>()>& choose,
                                    std::chrono::milliseconds patience) {
    return postChordWithin(choose, patience);
}

bool X11KeyInjector::postChordWithin(const std::function<std::optional<Chord>()>& choose,
                                     std::optional<std::chrono::milliseconds> patience) {
    std::lock_guard lock(mutex_);
    if (!xtest_ || connection_->isBroken()) {
        return false;
    }
    Display* display = connection_->get();
    const auto deadline = std::chrono::steady_clock::now() + patience.value_or(0ms);
    while (true) {
        if (patience) {
            waitForModifiersUp(deadline);
        }
        const std::optional<Chord> chord = choose();
        if (!chord || connection_->isBroken()) {
            return false;
        }
        std::vector<std::uint32_t> modifiers;
        for (unsigned long modifier : chord->modifierKeysyms) {
            const KeyCode keycode = XKeysymToKeycode(display, modifier);
            if (keycode == 0) {
                return false;
            }
            modifiers.push_back(keycode);
        }
        std::uint32_t key = 0;
        if (auto layout = X11KeyboardLayout::fromDisplay(display)) {
            XkbStateRec state{};
            if (XkbGetState(display, XkbUseCoreKbd, &state) == Success) {
                layout->setGroup(state.group);
            }
            if (auto named = keyForKeysym(static_cast<std::uint32_t>(chord->keysym))) {
                if (auto keycodes = layout->keycodesForKey(*named); !keycodes.empty()) {
                    key = keycodes.front();
                }
            }
        }
        if (key == 0) {
            key = XKeysymToKeycode(display, chord->keysym);
        }
        if (key == 0) {
            return false;
        }
        // The last look at the keyboard comes right before the chord, in the same batch of
        // requests, so a modifier pressed meanwhile can hardly slip in between. (Grabbing the
        // server around the two would close the gap entirely, but gnome-terminal then leaves
        // the chord unanswered now and then.)
        auto trap = std::make_unique<X11ErrorTrap>(display);
        std::vector<std::uint32_t> held;
        if (patience) {
            held = heldModifierKeycodes();
            if (!held.empty() && std::chrono::steady_clock::now() < deadline) {
                // Pressed again while the chord was chosen: wait for it, then choose anew.
                trap.reset();
                continue;
            }
        }
        // Held past the patience: let go in the application's eyes, as letGoOfModifiers does.
        for (std::uint32_t keycode : held) {
            post(keycode, true);
            post(keycode, false);
        }
        for (std::uint32_t modifier : modifiers) {
            post(modifier, true);
        }
        post(key, true);
        post(key, false);
        for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) {
            post(*it, false);
        }
        const bool failed = trap->sync();
        return !failed && !connection_->isBroken();
    }
}

void X11KeyInjector::postKeyboardCommand(const KeyboardCommand& command) {
    std::lock_guard lock(mutex_);
    if (!xtest_ || connection_->isBroken()) {
        return;
    }
    Display* display = connection_->get();
    std::vector<std::uint32_t> modifiers;
    for (const Modifier& modifier : command.modifiers.sorted()) {
        const unsigned long keysym = keysymForModifier(modifier.kind);
        if (keysym == NoSymbol) {
            continue;  // fn is a flag without a key of its own on X11
        }
        if (const KeyCode keycode = XKeysymToKeycode(display, keysym); keycode != 0) {
            modifiers.push_back(keycode);
        }
    }
    std::uint32_t key = 0;
    if (command.key) {
        if (auto layout = X11KeyboardLayout::fromDisplay(display)) {
            XkbStateRec state{};
            if (XkbGetState(display, XkbUseCoreKbd, &state) == Success) {
                layout->setGroup(state.group);
            }
            if (auto keycodes = layout->keycodesForKey(*command.key); !keycodes.empty()) {
                key = keycodes.front();
            }
        }
    }
    X11ErrorTrap trap(display);
    for (std::uint32_t modifier : modifiers) {
        post(modifier, true);
    }
    if (key != 0) {
        post(key, true);
        post(key, false);
    }
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) {
        post(*it, false);
    }
    trap.sync();
}

bool X11KeyInjector::typeText(std::string_view text, std::string& error) {
    std::lock_guard lock(mutex_);
    if (!xtest_) {
        error = "the X server offers no XTest extension";
        return false;
    }
    if (connection_->isBroken()) {
        error = "the connection to the X server is lost";
        return false;
    }
    Display* display = connection_->get();
    int minKeycode = 0, maxKeycode = 0;
    XDisplayKeycodes(display, &minKeycode, &maxKeycode);
    int perKeycode = 0;
    KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(minKeycode),
                                      maxKeycode - minKeycode + 1, &perKeycode);
    if (map == nullptr) {
        error = "the keyboard mapping cannot be read";
        return false;
    }
    XkbStateRec state{};
    const unsigned int group =
        XkbGetState(display, XkbUseCoreKbd, &state) == Success ? state.group : 0;
    // Where each keysym sits in the current group (the plain level first, then the shifted
    // one), and which key codes carry nothing at all and may be borrowed.
    std::map<unsigned long, KeyPlace> places;
    std::vector<KeyCode> spares;
    for (int keycode = minKeycode; keycode <= maxKeycode; ++keycode) {
        bool empty = true;
        for (int index = 0; index < perKeycode; ++index) {
            if (map[(keycode - minKeycode) * perKeycode + index] != NoSymbol) {
                empty = false;
            }
        }
        if (empty) {
            spares.push_back(static_cast<KeyCode>(keycode));
            continue;
        }
        for (int level = 1; level >= 0; --level) {
            const KeySym keysym = XkbKeycodeToKeysym(display, static_cast<KeyCode>(keycode),
                                                     static_cast<int>(group), level);
            // The first key that carries the keysym unshifted wins, else the first shifted one.
            if (keysym == NoSymbol) {
                continue;
            }
            auto found = places.find(keysym);
            if (found == places.end() || (found->second.shifted && level == 0)) {
                places[keysym] = {static_cast<KeyCode>(keycode), level == 1};
            }
        }
    }
    XFree(map);
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);

    const std::u32string characters = decodeUtf8(text);
    std::vector<unsigned long> keysyms;
    for (char32_t character : characters) {
        if (const unsigned long keysym = keysymForCharacter(character); keysym != NoSymbol) {
            keysyms.push_back(keysym);
        }
    }

    bool ok = true;
    std::vector<KeyCode> borrowed;
    std::size_t next = 0;
    while (next < keysyms.size()) {
        // Lend the spare key codes to the characters the layout lacks, as many distinct ones
        // as there are spares, then type up to the first character that finds none left.
        std::map<unsigned long, KeyCode> lent;
        std::size_t end = next;
        for (; end < keysyms.size(); ++end) {
            const unsigned long keysym = keysyms[end];
            if (places.contains(keysym) || lent.contains(keysym)) {
                continue;
            }
            if (lent.size() == spares.size()) {
                break;
            }
            lent[keysym] = spares[lent.size()];
        }
        if (end == next) {
            error = "the keyboard has no spare key code for a character";
            ok = false;
            ++next;
            continue;
        }
        if (!lent.empty()) {
            for (const auto& [keysym, keycode] : lent) {
                KeySym both[2] = {keysym, keysym};
                XChangeKeyboardMapping(display, keycode, 2, both, 1);
                borrowed.push_back(keycode);
            }
            XSync(display, False);
            std::this_thread::sleep_for(kKeymapSettle);
        }
        {
            X11ErrorTrap trap(display);
            for (std::size_t index = next; index < end; ++index) {
                const unsigned long keysym = keysyms[index];
                if (auto found = lent.find(keysym); found != lent.end()) {
                    post(found->second, true);
                    post(found->second, false);
                    continue;
                }
                const KeyPlace place = places.at(keysym);
                if (place.shifted && shift != 0) {
                    post(shift, true);
                }
                post(place.keycode, true);
                post(place.keycode, false);
                if (place.shifted && shift != 0) {
                    post(shift, false);
                }
            }
            if (trap.sync() || connection_->isBroken()) {
                error = "the X server refused a key event";
                ok = false;
            }
        }
        if (!lent.empty()) {
            // The application reads these keys with the borrowed mapping; give it the time to
            // before the mapping changes again.
            std::this_thread::sleep_for(kKeymapSettle);
        }
        next = end;
    }
    if (!borrowed.empty() && !connection_->isBroken()) {
        X11ErrorTrap trap(display);
        for (KeyCode keycode : borrowed) {
            KeySym nothing[1] = {NoSymbol};
            XChangeKeyboardMapping(display, keycode, 1, nothing, 1);
        }
        trap.sync();
    }
    return ok;
}

}  // namespace dictova
