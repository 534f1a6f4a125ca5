/*
 * Asks the X server which window is active, reads an identifier from that window's properties and
 * turns it into a readable name by looking for a matching desktop entry on disk. The X requests
 * share one connection and run inside an error trap, and the identifier is copied out before the
 * trap ends; the file look-up comes after it. A failure on the X side gives no result, while a
 * missing desktop entry only changes where the name comes from.
 */
#include "platform/desktop/ActiveApplication.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/desktop/ApplicationIndex.h"
#include "platform/x11/X11Display.h"

namespace dictova::desktop {
namespace {

struct XFreeDeleter {
    void operator()(unsigned char* data) const { XFree(data); }
};

// The bytes of a window property, or none.
std::optional<std::string> property(Display* display, Window window, const char* name, Atom type) {
    // True means the atom is not created: if the server has never seen the name, no window can
    // carry the property.
    const Atom atom = XInternAtom(display, name, True);
    if (atom == None) {
        return std::nullopt;
    }
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* raw = nullptr;
    // The length counts 32-bit units, so 4096 allows up to 16384 bytes.
    if (XGetWindowProperty(display, window, atom, 0, 4096, False, type, &actualType, &format,
                           &count, &remaining, &raw) != Success ||
        raw == nullptr) {
        return std::nullopt;
    }
    std::unique_ptr<unsigned char, XFreeDeleter> data(raw);
    // A property that is absent reports type None; one stored with another type than asked for
    // reports no items.
    if (actualType == None || count == 0) {
        return std::nullopt;
    }
    if (format == 32) {
        // Long-sized items, as Xlib returns them.
        return std::string(reinterpret_cast<const char*>(raw), count * sizeof(long));
    }
    // The format is the item size in bits: 12 items of format 8 make 12 bytes, 3 items of format
    // 16 make 6.
    return std::string(reinterpret_cast<const char*>(raw),
                       count * static_cast<unsigned>(format) / 8);
}

std::optional<Window> activeWindow(Display* display) {
    const auto bytes =
        property(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    // The window id is one 32-bit item, which Xlib hands over as a long: 8 bytes on 64-bit Linux,
    // not 4. Anything shorter cannot be copied into `window`.
    if (!bytes || bytes->size() < sizeof(long)) {
        return std::nullopt;
    }
    long window = 0;
    std::copy_n(bytes->data(), sizeof(long), reinterpret_cast<char*>(&window));
    // The window manager sets 0 when no window is active.
    if (window == 0) {
        return std::nullopt;
    }
    return static_cast<Window>(window);
}

// Reads the untranslated name only: "Name[de]=" does not start with "Name=". Tracking the group
// keeps out the Name= of groups such as "[Desktop Action new-window]". "Name=Files" gives "Files".
std::optional<std::string> nameInEntry(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) {
        return std::nullopt;
    }
    bool inMainGroup = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.front() == '[') {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (inMainGroup && line.starts_with("Name=")) {
            return line.substr(5);
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> desktopEntryName(const std::string& identifier) {
    // The identifier becomes a file name below, and a slash would make the path point outside the
    // applications folder.
    if (identifier.empty() || identifier.find('/') != std::string::npos) {
        return std::nullopt;
    }
    std::string lower = identifier;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& folder : desktop::ApplicationIndex::applicationFolders()) {
        // Both spellings are tried in one folder before the next folder, so a lower-case match in
        // an earlier folder wins over an exact match in a later one.
        for (const auto& candidate : {identifier, lower}) {
            if (auto name = nameInEntry(folder / (candidate + ".desktop"))) {
                return name;
            }
        }
    }
    return std::nullopt;
}

std::optional<ActiveApplication> activeApplication(const std::string& displayName) {
    // Our own connection: a lost server marks it broken rather than ending the program.
    const auto connection = X11Display::open(displayName);
    if (!connection) {
        return std::nullopt;
    }
    Display* display = connection->get();
    std::string identifier;
    std::optional<std::string> windowClass;
    {
        // The active window may be gone by the time we ask about it (or the property may name
        // nonsense); Xlib's default answer to that error is to end the program.
        X11ErrorTrap trap(display);
        const auto window = activeWindow(display);
        if (!window) {
            return std::nullopt;
        }
        // False creates the atom if needed. None would mean "any type" in the property request.
        const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
        // The GTK id is preferred as the identifier; c_str() cuts the value at its first NUL byte.
        if (auto id = property(display, *window, "_GTK_APPLICATION_ID", utf8)) {
            identifier = id->c_str();
        }
        XClassHint hint{};
        // On success Xlib allocates both strings, and each is freed separately after the class has
        // been copied.
        if (XGetClassHint(display, *window, &hint) != 0) {
            if (hint.res_class && *hint.res_class) {
                windowClass = hint.res_class;
            }
            if (hint.res_name) {
                XFree(hint.res_name);
            }
            if (hint.res_class) {
                XFree(hint.res_class);
            }
        }
        // If the window vanished midway, the values read so far may be incomplete, so they are all
        // dropped.
        if (trap.sync() || connection->isBroken()) {
            return std::nullopt;
        }
    }
    if (identifier.empty()) {
        if (!windowClass) {
            return std::nullopt;
        }
        identifier = *windowClass;
    }
    ActiveApplication application{identifier, desktopEntryName(identifier)};
    // Without a desktop entry the window class serves as the name. It may be missing too when the
    // identifier is a GTK id, and then the name stays empty.
    if (!application.name) {
        application.name = windowClass;
    }
    return application;
}

}  // namespace dictova::desktop
