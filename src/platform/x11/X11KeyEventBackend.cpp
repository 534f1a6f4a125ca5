#include "platform/x11/X11KeyEventBackend.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <string_view>

#include "core/log/DictovaLog.h"
#include "platform/x11/SyntheticKeyLedger.h"

namespace dictova {
namespace {

constexpr std::size_t kSeenLimit = 64;
// How long new grabs wait for a window manager's answer after a keyboard change. One that is
// stuck, or that drops the question, must not keep our chords from being grabbed for good.
constexpr auto kWindowManagerPatience = std::chrono::seconds(5);
// The eight modifier bits of the core protocol: every state a key can be pressed in.
constexpr unsigned int kModifierStates = 1u << 8;

unsigned int maskOfKeysyms(Display* display, std::initializer_list<KeySym> keysyms,
                           unsigned int fallback) {
    XModifierKeymap* map = XGetModifierMapping(display);
    if (map == nullptr) {
        return fallback;
    }
    unsigned int mask = 0;
    for (int modifier = 0; modifier < 8 && mask == 0; ++modifier) {
        for (int index = 0; index < map->max_keypermod; ++index) {
            const KeyCode keycode = map->modifiermap[modifier * map->max_keypermod + index];
            if (keycode == 0) {
                continue;
            }
            const KeySym keysym = XkbKeycodeToKeysym(display, keycode, 0, 0);
            for (KeySym wanted : keysyms) {
                if (keysym == wanted) {
                    mask = 1u << modifier;
                }
            }
        }
    }
    XFreeModifiermap(map);
    return mask != 0 ? mask : fallback;
}

// "Alt+Caps Lock+Escape": a grabbed chord as the log names it. `named` gives the bits this
// keyboard maps to Alt, Super and Num Lock; other bits go by their protocol names.
std::string grabbedChordName(Display* display, std::uint32_t keycode, unsigned int state,
                             const std::vector<std::pair<unsigned int, std::string>>& named) {
    std::vector<std::pair<unsigned int, std::string>> names = named;
    for (const auto& [mask, text] :
         std::initializer_list<std::pair<unsigned int, const char*>>{{ShiftMask, "Shift"},
                                                                     {LockMask, "Caps Lock"},
                                                                     {ControlMask, "Control"},
                                                                     {Mod1Mask, "Mod1"},
                                                                     {Mod2Mask, "Mod2"},
                                                                     {Mod3Mask, "Mod3"},
                                                                     {Mod4Mask, "Mod4"},
                                                                     {Mod5Mask, "Mod5"}}) {
        names.emplace_back(mask, text);
    }
    std::string name;
    for (unsigned int bit = 1; bit < kModifierStates; bit <<= 1) {
        if ((state & bit) == 0) {
            continue;
        }
        for (const auto& [mask, text] : names) {
            if (mask == bit) {
                name += text + "+";
                break;
            }
        }
    }
    const KeySym keysym = XkbKeycodeToKeysym(display, static_cast<KeyCode>(keycode), 0, 0);
    const char* key = XKeysymToString(keysym);
    return name + (key != nullptr ? std::string(key) : std::to_string(keycode));
}

// The serials of the requests that failed while a batch of grabs was out; set only while the
// error trap's lock is held.
std::vector<unsigned long>* failedGrabSerials = nullptr;

int noteFailedGrab(Display*, XErrorEvent* error) {
    if (failedGrabSerials != nullptr) {
        failedGrabSerials->push_back(error->serial);
    }
    return 0;
}

// XTest events come from the server's "... XTEST keyboard" devices; only those can be ours.
bool isXTestDevice(Display* display, int deviceId) {
    int count = 0;
    XIDeviceInfo* info = XIQueryDevice(display, deviceId, &count);
    const bool xtest = info != nullptr && count > 0 && info->name != nullptr &&
                       std::string_view(info->name).find("XTEST") != std::string_view::npos;
    if (info != nullptr) {
        XIFreeDeviceInfo(info);
    }
    return xtest;
}

// The window the root's _NET_SUPPORTING_WM_CHECK (or that window's own) names; 0 when there is
// none, as when the window manager that set it has gone.
Window supportingWindow(Display* display, Window window) {
    X11ErrorTrap trap(display);
    const auto found = windowPropertyItems(
        display, window, XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False), XA_WINDOW);
    return trap.sync() || found.size() != 1 ? 0 : found.front();
}

// Whether a window manager runs that answers _NET_REQUEST_FRAME_EXTENTS, and so can tell us when
// it has handled everything sent to it before the question.
bool windowManagerAnswersFrameRequests(Display* display) {
    const Window root = DefaultRootWindow(display);
    const Window check = supportingWindow(display, root);
    if (check == 0 || supportingWindow(display, check) != check) {
        return false;
    }
    const auto supported = windowPropertyItems(
        display, root, XInternAtom(display, "_NET_SUPPORTED", False), XA_ATOM, 4096);
    return std::find(supported.begin(), supported.end(),
                     XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False)) != supported.end();
}

}  // namespace

X11KeyEventBackend::X11KeyEventBackend(std::shared_ptr<MainExecutor> mainThread,
                                       std::string displayName)
    : mainThread_(std::move(mainThread)), displayName_(std::move(displayName)) {}

X11KeyEventBackend::~X11KeyEventBackend() {
    removeTap();
}

X11Capabilities X11KeyEventBackend::capabilities() {
    // The shared probe connection, never one of our own: see probeX11Display.
    return probeX11Display(displayName_).capabilities;
}

bool X11KeyEventBackend::accessibilityTrusted() {
    return capabilities().syntheticInput;
}

bool X11KeyEventBackend::inputMonitoringGranted() {
    return capabilities().rawInput;
}

bool X11KeyEventBackend::createTap(EventHandler onEvent, DisabledHandler onDisabled) {
    removeTap();
    // The shared probe connection must be up before our own connection makes XInput requests,
    // so that closing ours later never frees XInput's process-wide record under another thread.
    probeX11Display(displayName_);
    auto connection = X11Display::open(displayName_);
    if (!connection) {
        return false;
    }
    Display* display = connection->get();
    int event = 0, error = 0;
    if (!XQueryExtension(display, "XInputExtension", &xiOpcode_, &event, &error)) {
        return false;
    }
    int major = 2, minor = 2;
    if (XIQueryVersion(display, &major, &minor) != Success) {
        return false;
    }
    int xkbOpcode = 0, xkbError = 0, xkbMajor = XkbMajorVersion, xkbMinor = XkbMinorVersion;
    if (!XkbQueryExtension(display, &xkbOpcode, &xkbEventBase_, &xkbError, &xkbMajor, &xkbMinor)) {
        return false;
    }
    connection_ = std::move(connection);
    reloadLayout();
    if (!layout_) {
        connection_.reset();
        return false;
    }

    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XISetMask(bits, XI_RawButtonPress);
    XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
    XkbSelectEvents(display, XkbUseCoreKbd, XkbNewKeyboardNotifyMask | XkbMapNotifyMask,
                    XkbNewKeyboardNotifyMask | XkbMapNotifyMask);
    XkbSelectEventDetails(display, XkbUseCoreKbd, XkbStateNotify, XkbGroupStateMask,
                          XkbGroupStateMask);

    // Modifiers already held when the tap starts count from the first event on.
    char keys[32] = {};
    XQueryKeymap(display, keys);
    heldModifierKeys_.clear();
    for (std::uint32_t keycode = 8; keycode < 256; ++keycode) {
        if ((keys[keycode / 8] & (1 << (keycode % 8))) != 0 && layout_->modifierRole(keycode)) {
            heldModifierKeys_.insert(keycode);
        }
    }
    XSync(display, False);
    if (connection_->isBroken()) {
        connection_.reset();
        return false;
    }

    // A held key then repeats as presses alone, without the release before each one that would
    // end the grab of a swallowed chord.
    XkbSetDetectableAutoRepeat(display, True, nullptr);

    onEvent_ = std::move(onEvent);
    onDisabled_ = std::move(onDisabled);
    seen_.clear();
    swallowedKeys_.clear();
    applyGrabs();
    watch_ = mainThread_->watchReadable(ConnectionNumber(display), [this] { dispatch(); });
    // Xlib may already hold events read during the requests above.
    dispatchQueuedSoon();
    return true;
}

void X11KeyEventBackend::dispatchQueuedSoon() {
    // Events that Xlib read while waiting for a reply no longer make the socket readable; while a
    // chord is held the keyboard stays frozen until they are answered.
    mainThread_->post([this, display = connection_->get()] {
        if (connection_ && connection_->get() == display) {
            dispatch();
        }
    });
}

void X11KeyEventBackend::removeTap() {
    watch_.reset();
    if (connection_) {
        if (!connection_->isBroken()) {
            releaseGrabs();
            XSync(connection_->get(), False);
        }
        connection_.reset();
    }
    activeGrabs_.clear();
    windowManagerQuestion_ = 0;
    windowManagerAnswersDue_ = 0;
    grabsWaiting_ = false;
    onEvent_ = nullptr;
    onDisabled_ = nullptr;
    layout_.reset();
}

void X11KeyEventBackend::setGrabs(const std::vector<ChordGrab>& grabs) {
    wantedGrabs_ = grabs;
    if (connection_ && !connection_->isBroken()) {
        applyGrabs();
        if (XEventsQueued(connection_->get(), QueuedAlready) > 0) {
            dispatchQueuedSoon();
        }
    }
}

bool X11KeyEventBackend::maskModifierTap(const Modifiers& modifiers) {
    if (!connection_ || connection_->isBroken() || !layout_) {
        return false;
    }
    // Only keys the user holds count: what we post ourselves never enters heldModifierKeys_.
    bool held = false;
    for (std::uint32_t keycode : heldModifierKeys_) {
        if (auto role = layout_->modifierRole(keycode);
            role && modifiers.containsKind(role->kind)) {
            held = true;
        }
    }
    if (!held) {
        return false;
    }
    if (!injector_) {
        injector_ = X11KeyInjector::open(displayName_);
    }
    if (injector_ && injector_->tapMaskKey()) {
        return true;
    }
    // A connection that was lost is opened afresh next time.
    injector_.reset();
    return false;
}

void X11KeyEventBackend::reloadLayout() {
    Display* display = connection_->get();
    const std::uint32_t group = layout_ ? layout_->group() : 0;
    layout_ = X11KeyboardLayout::fromDisplay(display);
    if (!layout_) {
        return;
    }
    XkbStateRec state{};
    layout_->setGroup(XkbGetState(display, XkbUseCoreKbd, &state) == Success ? state.group : group);
    readModifierMasks();
}

void X11KeyEventBackend::readModifierMasks() {
    Display* display = connection_->get();
    commandMask_ = maskOfKeysyms(display, {XK_Super_L, XK_Super_R}, Mod4Mask);
    optionMask_ = maskOfKeysyms(display, {XK_Alt_L, XK_Alt_R, XK_Meta_L}, Mod1Mask);
    numLockMask_ = maskOfKeysyms(display, {XK_Num_Lock}, Mod2Mask);
}

void X11KeyEventBackend::askWindowManagerToCatchUp() {
    Display* display = connection_->get();
    if (!windowManagerAnswersFrameRequests(display)) {
        windowManagerAnswersDue_ = 0;
        return;
    }
    const Window root = DefaultRootWindow(display);
    if (windowManagerQuestion_ == 0) {
        // Never mapped: the window manager only estimates its frame and writes the answer on it.
        XSetWindowAttributes attributes{};
        attributes.event_mask = PropertyChangeMask;
        windowManagerQuestion_ = XCreateWindow(display, root, -1, -1, 1, 1, 0, CopyFromParent,
                                               InputOnly, CopyFromParent, CWEventMask, &attributes);
    }
    XEvent question{};
    question.xclient.type = ClientMessage;
    question.xclient.window = windowManagerQuestion_;
    question.xclient.message_type = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
    question.xclient.format = 32;
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &question);
    XFlush(display);
    ++windowManagerAnswersDue_;
    windowManagerPatience_ = std::chrono::steady_clock::now() + kWindowManagerPatience;
}

bool X11KeyEventBackend::waitingForWindowManager() {
    if (windowManagerAnswersDue_ > 0 &&
        std::chrono::steady_clock::now() >= windowManagerPatience_) {
        DictovaLog::keyEvent().notice(
            "The window manager did not answer after a keyboard change; grabbing keys anyway");
        windowManagerAnswersDue_ = 0;
    }
    return windowManagerAnswersDue_ > 0;
}

void X11KeyEventBackend::applyGrabs() {
    if (!connection_ || !layout_) {
        return;
    }
    Display* display = connection_->get();
    std::set<std::pair<std::uint32_t, unsigned int>> wanted;
    for (const auto& grab : wantedGrabs_) {
        unsigned int base = 0;
        if (grab.modifiers) {
            // A chord with fn cannot be grabbed: the X server has no modifier for it.
            if (grab.modifiers->containsKind(Modifier::Kind::fn)) {
                continue;
            }
            if (grab.modifiers->containsKind(Modifier::Kind::command))
                base |= commandMask_;
            if (grab.modifiers->containsKind(Modifier::Kind::option))
                base |= optionMask_;
            if (grab.modifiers->containsKind(Modifier::Kind::shift))
                base |= ShiftMask;
            if (grab.modifiers->containsKind(Modifier::Kind::control))
                base |= ControlMask;
        }
        for (std::uint32_t keycode : layout_->keycodesForKey(grab.key)) {
            if (!grab.modifiers) {
                // One grab per modifier state rather than one for any state: a window manager
                // that holds Alt+Escape would make a grab of Escape with any modifier fail as a
                // whole, and the plain Escape would reach the application.
                for (unsigned int state = 0; state < kModifierStates; ++state) {
                    wanted.insert({keycode, state});
                }
                continue;
            }
            // Caps Lock and Num Lock must not stop a chord from being caught.
            for (unsigned int locks :
                 {0u, static_cast<unsigned int>(LockMask), numLockMask_, LockMask | numLockMask_}) {
                wanted.insert({keycode, base | locks});
            }
        }
    }
    const Window root = DefaultRootWindow(display);
    X11ErrorTrap trap(display);
    for (auto it = activeGrabs_.begin(); it != activeGrabs_.end();) {
        if (!wanted.contains(*it)) {
            XUngrabKey(display, static_cast<int>(it->first), it->second, root);
            it = activeGrabs_.erase(it);
        } else {
            ++it;
        }
    }
    grabsWaiting_ = waitingForWindowManager();
    if (grabsWaiting_) {
        XFlush(display);
        return;
    }
    // The grabs go out as one batch with one round trip (Escape alone takes 256 of them, and
    // the keyboard's events wait on this thread meanwhile); the serials of the failed ones
    // tell which chords another program holds.
    std::vector<std::pair<unsigned long, std::pair<std::uint32_t, unsigned int>>> sent;
    std::vector<unsigned long> failed;
    failedGrabSerials = &failed;
    const XErrorHandler previous = XSetErrorHandler(&noteFailedGrab);
    for (const auto& grab : wanted) {
        if (activeGrabs_.contains(grab)) {
            continue;
        }
        sent.emplace_back(NextRequest(display), grab);
        XGrabKey(display, static_cast<int>(grab.first), grab.second, root, False, GrabModeAsync,
                 GrabModeSync);
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    failedGrabSerials = nullptr;
    // Another program holding the chord makes its grab fail; the chord is then only
    // observed, which is all that can be done.
    std::string heldElsewhere;
    for (const auto& [serial, grab] : sent) {
        if (std::find(failed.begin(), failed.end(), serial) == failed.end()) {
            activeGrabs_.insert(grab);
            continue;
        }
        heldElsewhere +=
            (heldElsewhere.empty() ? "" : ", ") +
            grabbedChordName(
                display, grab.first, grab.second,
                {{optionMask_, "Alt"}, {commandMask_, "Super"}, {numLockMask_, "Num Lock"}});
    }
    if (!heldElsewhere.empty()) {
        DictovaLog::keyEvent().notice("Keys held by another program, left to it: %{public}s",
                                      heldElsewhere);
    }
}

void X11KeyEventBackend::releaseGrabs() {
    Display* display = connection_->get();
    const Window root = DefaultRootWindow(display);
    for (const auto& [keycode, modifiers] : activeGrabs_) {
        XUngrabKey(display, static_cast<int>(keycode), modifiers, root);
    }
    activeGrabs_.clear();
}

void X11KeyEventBackend::loseConnection() {
    auto onDisabled = onDisabled_;
    watch_.reset();
    activeGrabs_.clear();
    if (onDisabled) {
        onDisabled(TapDisabledCause::userInput);
    }
}

void X11KeyEventBackend::dispatch() {
    // New grabs that waited for a window manager that never answered go out once it has had
    // its time: any event of the session brings us here.
    if (grabsWaiting_ && connection_ && !connection_->isBroken() && !waitingForWindowManager()) {
        applyGrabs();
    }
    while (connection_ && !connection_->isBroken()) {
        Display* display = connection_->get();
        if (XPending(display) == 0) {
            break;
        }
        XEvent event;
        XNextEvent(display, &event);
        handleEvent(event);
    }
    if (connection_ && connection_->isBroken() && watch_) {
        loseConnection();
    }
}

void X11KeyEventBackend::handleEvent(XEvent& event) {
    Display* display = connection_->get();
    if (event.type == KeyPress || event.type == KeyRelease) {
        handleGrabbedKey(event);
        return;
    }
    if (event.type == xkbEventBase_) {
        const auto& xkb = reinterpret_cast<const XkbEvent&>(event);
        if (xkb.any.xkb_type == XkbStateNotify) {
            if (layout_) {
                layout_->setGroup(static_cast<std::uint32_t>(xkb.state.group));
            }
        } else if (xkb.any.xkb_type == XkbNewKeyboardNotify || xkb.any.xkb_type == XkbMapNotify) {
            reloadLayout();
            askWindowManagerToCatchUp();
            if (layout_) {
                applyGrabs();
            }
        }
        return;
    }
    if (event.type == PropertyNotify) {
        const Atom answer = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
        if (event.xproperty.window == windowManagerQuestion_ && event.xproperty.atom == answer &&
            event.xproperty.state == PropertyNewValue && windowManagerAnswersDue_ > 0 &&
            --windowManagerAnswersDue_ == 0 && grabsWaiting_) {
            applyGrabs();
        }
        return;
    }
    if (event.type != GenericEvent || event.xcookie.extension != xiOpcode_ ||
        !XGetEventData(display, &event.xcookie)) {
        return;
    }
    const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
    const int type = event.xcookie.evtype;
    if (type == XI_RawKeyPress || type == XI_RawKeyRelease) {
        const bool press = type == XI_RawKeyPress;
        const auto keycode = static_cast<std::uint32_t>(raw->detail);
        // A grabbed key also arrives as a core event; whichever comes first is the one handled.
        if (findSeen(press, keycode, raw->time) == nullptr && layout_) {
            // What we post ourselves (a paste, typed text, a mask tap) is not the user's key.
            auto& ledger = SyntheticKeyLedger::shared();
            if (ledger.isExpected(keycode, press) && isXTestDevice(display, raw->sourceid) &&
                ledger.claim(keycode, press)) {
                seen_.push_back({press, keycode, raw->time, false});
                while (seen_.size() > kSeenLimit) {
                    seen_.pop_front();
                }
            } else {
                processKey(press, keycode, raw->time);
            }
        }
    } else if (type == XI_RawButtonPress) {
        // Buttons 4 to 7 are scrolling, not clicks.
        if ((raw->detail < 4 || raw->detail > 7) && onEvent_) {
            onEvent_(BackendEvent{BackendEvent::Type::mouseDown, std::nullopt, heldFlags(), false});
        }
    }
    XFreeEventData(display, &event.xcookie);
}

void X11KeyEventBackend::handleGrabbedKey(XEvent& event) {
    Display* display = connection_->get();
    const bool press = event.type == KeyPress;
    const auto keycode = static_cast<std::uint32_t>(event.xkey.keycode);
    const Time time = event.xkey.time;
    bool verdict = false;
    if (const Seen* seen = findSeen(press, keycode, time)) {
        verdict = seen->verdict;
    } else if (SyntheticKeyLedger::shared().claim(keycode, press)) {
        seen_.push_back({press, keycode, time, false});
    } else if (layout_) {
        verdict = processKey(press, keycode, time);
    }
    // The keyboard is frozen until we answer: a swallowed event stays with us and the next one
    // is reported to us again; any other is replayed to the focused window, ending the grab.
    XAllowEvents(display, verdict ? SyncKeyboard : ReplayKeyboard, time);
    XFlush(display);
}

const X11KeyEventBackend::Seen* X11KeyEventBackend::findSeen(bool press, std::uint32_t keycode,
                                                             unsigned long time) const {
    for (const auto& seen : seen_) {
        if (seen.press == press && seen.keycode == keycode && seen.time == time) {
            return &seen;
        }
    }
    return nullptr;
}

std::uint64_t X11KeyEventBackend::heldFlags() const {
    std::uint64_t flags = 0;
    if (!layout_) {
        return flags;
    }
    for (std::uint32_t keycode : heldModifierKeys_) {
        if (auto role = layout_->modifierRole(keycode)) {
            flags |= ModifierFlags::forKey(role->kind, role->side);
        }
    }
    return flags;
}

bool X11KeyEventBackend::processKey(bool press, std::uint32_t keycode, unsigned long time) {
    BackendEvent event;
    bool verdict = false;
    if (auto role = layout_->modifierRole(keycode)) {
        if (press && heldModifierKeys_.contains(keycode)) {
            // A held modifier repeating is no change of the modifiers.
            seen_.push_back({press, keycode, time, false});
            while (seen_.size() > kSeenLimit) {
                seen_.pop_front();
            }
            return false;
        }
        if (press) {
            heldModifierKeys_.insert(keycode);
        } else {
            heldModifierKeys_.erase(keycode);
        }
        event.type = BackendEvent::Type::flagsChanged;
        event.isFnKey = role->kind == Modifier::Kind::fn;
    } else {
        event.type = press ? BackendEvent::Type::keyDown : BackendEvent::Type::keyUp;
        if (press) {
            event.key = layout_->keyForKeycode(keycode);
        }
    }
    event.flags = heldFlags();
    if (onEvent_) {
        verdict = onEvent_(event);
    }
    // The focused application never saw the first press, so it must not see the repeats either,
    // whatever the handlers make of them.
    if (press && swallowedKeys_.contains(keycode)) {
        verdict = true;
    } else if (press && verdict) {
        swallowedKeys_.insert(keycode);
    } else if (!press) {
        swallowedKeys_.erase(keycode);
    }
    seen_.push_back({press, keycode, time, verdict});
    while (seen_.size() > kSeenLimit) {
        seen_.pop_front();
    }
    return verdict;
}

std::shared_ptr<KeyEventBackend> makeDesktopKeyEventBackend(
    std::shared_ptr<MainExecutor> mainThread) {
    const char* display = std::getenv("DISPLAY");
    if (display != nullptr && *display != '\0') {
        return std::make_shared<X11KeyEventBackend>(std::move(mainThread));
    }
    return std::make_shared<InertKeyEventBackend>();
}

}  // namespace dictova
