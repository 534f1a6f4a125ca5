/*
 * Finds the window the user's keys go to, and picks from its WM_CLASS names how text is pasted
 * there. activeWindow takes a starting window from the window manager, the input focus or the
 * pointer, climbs from it to a window that has a class, and adds the process through
 * clientProcess. The two class functions ask no server: they compare the names they are given with
 * the tables here, so supporting another terminal means adding table entries.
 */
#include "platform/x11/ActiveWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/x11/X11Display.h"

namespace dictova {
namespace {

std::optional<unsigned long> windowProperty(Display* display, Window window, Atom property,
                                            Atom type) {
    // The default limit of one item applies, so a longer property yields its first item; an empty
    // result covers a missing property, another type and a failed request alike.
    const auto items = windowPropertyItems(display, window, property, type);
    if (items.size() != 1) {
        return std::nullopt;
    }
    return items.front();
}

std::string lowercase(std::string_view text) {
    std::string result(text);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // bytes above 127 become where char is signed.
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

// WM_CLASS names, lower-cased, as the terminals set them (instance or class).
constexpr std::array<std::string_view, 2> kPrimaryTerminals = {"xterm", "urxvt"};
constexpr std::array<std::string_view, 8> kPrimaryTerminalAliases = {
    "uxterm", "rxvt",      "rxvt-unicode", "urxvt-256color", "urxvtc", "rxvt-unicode-256color",
    "lxterm", "koi8rxterm"};
// The size must match the number of entries: a spare slot would be an empty string_view, and would
// match windows with an empty instance or class name.
constexpr std::array<std::string_view, 28> kTerminals = {
    "gnome-terminal",
    "gnome-terminal-server",
    "konsole",
    "kitty",
    "alacritty",
    "foot",
    "footclient",
    "tilix",
    "terminator",
    "xfce4-terminal",
    "org.wezfurlong.wezterm",
    "wezterm",
    "wezterm-gui",
    "terminology",
    "lxterminal",
    "mate-terminal",
    "qterminal",
    "sakura",
    "guake",
    "tilda",
    "yakuake",
    "deepin-terminal",
    "kgx",
    "org.gnome.console",
    "ptyxis",
    "st",
    "st-256color",
    "cool-retro-term",
};

// Terminals whose Paste is off until they have seen that the clipboard holds text.
constexpr std::array<std::string_view, 6> kTerminalsLookingFirst = {
    "gnome-terminal", "gnome-terminal-server", "mate-terminal", "tilix", "kgx", "org.gnome.console",
};

// Whether the lower-cased instance or class name is in the table.
template <std::size_t size>
bool listed(const std::array<std::string_view, size>& table, std::string_view instanceName,
            std::string_view className) {
    // Whole names are compared, so "rxvt-unicode" needs an entry besides "rxvt". One match of the
    // two names is enough.
    for (const auto& name : {lowercase(instanceName), lowercase(className)}) {
        if (std::find(table.begin(), table.end(), name) != table.end()) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Sets no trap of its own: activeWindow calls it while holding one, and the lock behind
// X11ErrorTrap is not recursive, so a second trap here would hang.
std::optional<int> clientProcess(Display* display, unsigned long window) {
    int eventBase = 0, errorBase = 0;
    if (window != 0 && XResQueryExtension(display, &eventBase, &errorBase)) {
        // Any id of a client names the client, so this holds for a window just destroyed too
        // while its client stays connected. A server older than 1.2 answers with an error.
        XResClientIdSpec spec{window, XRES_CLIENT_ID_PID_MASK};
        long count = 0;
        XResClientIdValue* values = nullptr;
        std::optional<int> process;
        if (XResQueryClientIds(display, 1, &spec, &count, &values) == Success) {
            for (long index = 0; index < count; ++index) {
                if (XResGetClientIdType(&values[index]) == XRES_CLIENT_ID_PID) {
                    const pid_t pid = XResGetClientPid(&values[index]);
                    if (pid > 0) {
                        process = static_cast<int>(pid);
                    }
                }
            }
            XResClientIdsDestroy(count, values);
        }
        if (process) {
            return process;
        }
    }
    if (window == 0) {
        return std::nullopt;
    }
    const Atom netPid = XInternAtom(display, "_NET_WM_PID", False);
    if (auto pid = windowProperty(display, window, netPid, XA_CARDINAL); pid && *pid > 0) {
        return static_cast<int>(*pid);
    }
    return std::nullopt;
}

std::optional<ActiveWindow> activeWindow(Display* display) {
    X11ErrorTrap trap(display);  // the window may go away while we look at it
    const Window root = DefaultRootWindow(display);
    Window start = 0;
    const Atom netActive = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    // A value of 0 means the window manager names no active window; the input focus is then asked,
    // as if the property were missing.
    if (auto active = windowProperty(display, root, netActive, XA_WINDOW); active && *active) {
        start = *active;
    } else {
        int revert = 0;
        XGetInputFocus(display, &start, &revert);
    }
    if (start == PointerRoot) {
        // The keys go to the window under the pointer: the deepest one, as a window manager's
        // frame holds the application's window.
        start = 0;
        // With a frame F under the root and a client C inside F, `child` is F, then C, then 0, so
        // `start` ends as C. If the pointer is on another screen, the first query fails and
        // `start` stays 0.
        for (Window under = root; under != 0;) {
            Window rootReturn = 0, child = 0;
            int rootX = 0, rootY = 0, x = 0, y = 0;
            unsigned int mask = 0;
            if (!XQueryPointer(display, under, &rootReturn, &child, &rootX, &rootY, &x, &y,
                               &mask)) {
                break;
            }
            if (child != 0) {
                start = child;
            }
            under = child;
        }
    }
    if (start == 0 || start == root) {
        return std::nullopt;
    }
    // The focus may sit on an inner window without a class, so each round moves to the parent; the
    // window reported is then the ancestor, not `start`.
    for (Window window = start; window != 0 && window != root;) {
        XClassHint hint{};
        if (XGetClassHint(display, window, &hint) != 0) {
            ActiveWindow found;
            found.window = window;
            // The names are copied before XFree, since Xlib leaves both strings to the caller; a
            // null one becomes empty.
            found.instanceName = hint.res_name != nullptr ? hint.res_name : "";
            found.className = hint.res_class != nullptr ? hint.res_class : "";
            if (hint.res_name != nullptr)
                XFree(hint.res_name);
            if (hint.res_class != nullptr)
                XFree(hint.res_class);
            found.processId = clientProcess(display, window);
            trap.sync();
            return found;
        }
        Window rootReturn = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, window, &rootReturn, &parent, &children, &count) == 0) {
            break;
        }
        if (children != nullptr) {
            XFree(children);
        }
        window = parent;
    }
    // A window that names no class still is some application's, and its requests are known.
    ActiveWindow unnamed;
    unnamed.window = start;
    unnamed.processId = clientProcess(display, start);
    trap.sync();
    return unnamed;
}

PasteChord pasteChordForWindowClass(std::string_view instanceName, std::string_view className) {
    // Instance "xterm" with class "XTerm" gives Shift+Insert and class "Alacritty" gives
    // Ctrl+Shift+V; two empty names, as from an unnamed window, match nothing and give Ctrl+V.
    if (listed(kPrimaryTerminals, instanceName, className) ||
        listed(kPrimaryTerminalAliases, instanceName, className)) {
        return PasteChord::shiftInsert;
    }
    if (listed(kTerminals, instanceName, className)) {
        return PasteChord::controlShiftV;
    }
    return PasteChord::controlV;
}

bool pasteOffUntilLookedForWindowClass(std::string_view instanceName, std::string_view className) {
    return listed(kTerminalsLookingFirst, instanceName, className);
}

}  // namespace dictova
