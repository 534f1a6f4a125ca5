/*
 * Plays the requestor's side of an X selection transfer: it asks for the conversion, lets the
 * caller's callback fetch the notify event, then reads the answer from the window's property.
 */
#include "support/SelectionConversion.h"

namespace dictova::testing {

std::optional<std::string> convertSelection(
    Display* display, Window window, const char* selection, const char* target,
    const char* property, Time time, const std::function<bool(XEvent&)>& nextSelectionNotify) {
    const Atom into = XInternAtom(display, property, False);
    XConvertSelection(display, XInternAtom(display, selection, False),
                      XInternAtom(display, target, False), into, window, time);
    XEvent event;
    // An owner refuses by naming None as the property; an empty answer is different and comes back
    // as an empty string.
    if (!nextSelectionNotify(event) || event.xselection.property == None) {
        return std::nullopt;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, so 1 << 16 asks for up to 262144 bytes; True deletes the
    // property once it has been read to its end.
    XGetWindowProperty(display, window, into, 0, 1 << 16, True, AnyPropertyType, &type, &format,
                       &count, &after, &data);
    std::string bytes(reinterpret_cast<char*>(data), data ? count * (format / 8) : 0);
    if (data != nullptr) {
        XFree(data);
    }
    return bytes;
}

}  // namespace dictova::testing
