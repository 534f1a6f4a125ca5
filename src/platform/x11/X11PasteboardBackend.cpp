/*
 * Carries out the pasteboard's work on X11: it saves, restores and offers selection contents,
 * finds out which window has the focus, and delivers text by a paste chord, by typing or through
 * accessibility. Selections, key injection and window queries are opened separately, and each may
 * be missing without stopping the others. Methods that need a missing one return an empty or
 * failed result or do nothing. Window queries share query_ and take queryMutex_ for as long as
 * they use it. A recipient found when the chord is posted can later be passed to asksSince and
 * presence.
 */
#include "platform/x11/X11PasteboardBackend.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <chrono>

#include "platform/x11/ActiveWindow.h"

namespace dictova {
namespace {

using namespace std::chrono_literals;

// How long typing waits for the user to let go of the modifiers still held from a hotkey.
constexpr auto kModifierPatience = 1000ms;

}  // namespace

X11PasteboardBackend::X11PasteboardBackend(const std::string& display,
                                           std::chrono::milliseconds pastePatience)
    : pastePatience_(pastePatience),
      selections_(X11Selections::open(display)),
      injector_(X11KeyInjector::open(display)),
      query_(X11Display::open(display)) {}

// Snapshots ask for these types alone, so content offered solely in other formats is not kept. The
// list is built on first use and lives until the program ends, which keeps the returned reference
// valid.
const std::vector<std::string>& X11PasteboardBackend::savedTypes() {
    static const std::vector<std::string> types{
        "UTF8_STRING",   "text/plain;charset=utf-8", "text/html", "text/rtf",
        "text/uri-list", "application/pdf",          "image/png", "image/tiff",
    };
    return types;
}

// An empty result stands both for a missing connection and for a selection that gave nothing;
// restore answers an empty snapshot by disowning the selection.
PasteboardSnapshot X11PasteboardBackend::snapshot(PasteSelection selection) {
    if (!selections_) {
        return {};
    }
    PasteboardItem item = selections_->read(selection, savedTypes());
    if (item.empty()) {
        return {};
    }
    return {std::move(item)};
}

void X11PasteboardBackend::restore(PasteSelection selection, const PasteboardSnapshot& snapshot) {
    if (!selections_) {
        return;
    }
    if (snapshot.empty()) {
        selections_->disown(selection);
        return;
    }
    // A selection has one owner offering one set of types: the items merge, the first of a
    // type wins.
    PasteboardItem merged;
    // With items {html: A} and {html: B, png: C} the merged item is {html: A, png: C}, in the
    // order the types were first met.
    for (const auto& item : snapshot) {
        for (const auto& entry : item) {
            bool known = false;
            for (const auto& present : merged) {
                known = known || present.first == entry.first;
            }
            if (!known) {
                merged.push_back(entry);
            }
        }
    }
    selections_->own(selection, std::move(merged));
}

// Offers the same text under two type names, since applications differ in which one they request.
bool X11PasteboardBackend::setString(PasteSelection selection, const std::string& text) {
    return selections_ &&
           selections_->own(selection, {{"UTF8_STRING", text}, {"text/plain;charset=utf-8", text}});
}

// Stays at 0 without a connection, which looks to a caller like a selection that never changes.
std::uint64_t X11PasteboardBackend::changeCount() {
    return selections_ ? selections_->changeCount() : 0;
}

std::uint64_t X11PasteboardBackend::requestMark() {
    return selections_ ? selections_->requestMark() : 0;
}

SelectionAsks X11PasteboardBackend::asksSince(std::uint64_t mark,
                                              const PasteRecipient& recipient) {
    return selections_ ? selections_->asksSince(mark, recipient.client, recipient.process)
                       : SelectionAsks{};
}

void X11PasteboardBackend::setActivityListener(std::function<void()> listener) {
    if (selections_) {
        selections_->setListener(std::move(listener));
    }
}

// An empty recipient means that the connection is unusable or no window is active.
PasteRecipient X11PasteboardBackend::focusedRecipient() {
    std::lock_guard lock(queryMutex_);
    if (!query_ || query_->isBroken()) {
        return {};
    }
    const auto window = activeWindow(query_->get());
    if (!window) {
        return {};
    }
    // The class name stands in when the instance name is empty. A process of 0 means that the
    // window did not state one, and presence then compares windows alone.
    return {window->instanceName.empty() ? window->className : window->instanceName,
            pasteChordForWindowClass(window->instanceName, window->className),
            pasteOffUntilLookedForWindowClass(window->instanceName, window->className),
            window->window, window->processId.value_or(0)};
}

// An unusable connection also counts as gone, as does a recipient without a window.
RecipientPresence X11PasteboardBackend::presence(const PasteRecipient& recipient) {
    std::lock_guard lock(queryMutex_);
    if (recipient.client == 0 || !query_ || query_->isBroken()) {
        return RecipientPresence::gone;
    }
    Display* display = query_->get();
    {
        // Another program can destroy its window at any moment, and asking about it then raises an
        // X error, which Xlib's default handler answers by ending the process. The trap catches it
        // so that it can be read as gone.
        X11ErrorTrap trap(display);
        XWindowAttributes attributes;
        const bool exists = XGetWindowAttributes(display, recipient.client, &attributes) != 0;
        if (trap.sync() || !exists) {
            return RecipientPresence::gone;
        }
    }
    const auto focused = activeWindow(display);
    // Another window of the same process counts as focused too, for example a dialog the
    // application opened after the paste. The process > 0 test keeps an unknown process from
    // taking part.
    if (focused && (focused->window == recipient.client ||
                    (recipient.process > 0 && focused->processId == recipient.process))) {
        return RecipientPresence::focused;
    }
    return RecipientPresence::elsewhere;
}

std::optional<int> X11PasteboardBackend::focusedProcess() {
    std::lock_guard lock(queryMutex_);
    if (!query_ || query_->isBroken()) {
        return std::nullopt;
    }
    const auto window = activeWindow(query_->get());
    return window ? window->processId : std::nullopt;
}

// Returns the recipient the chord was posted to, or nullopt when none was posted. beforeChord may
// have run even then, because posting can still fail after it.
std::optional<PasteRecipient> X11PasteboardBackend::postPasteChord(
    const std::function<void(const PasteRecipient&)>& beforeChord) {
    if (!injector_ || !injector_->hasXTest()) {
        return std::nullopt;
    }
    PasteRecipient recipient;
    // Chosen once the user has let go of the keys, from the window focused then: the focus
    // may move while they hold them.
    const bool posted = injector_->postChordAlone(
        [&]() -> std::optional<X11KeyInjector::Chord> {
            // focusedRecipient has released queryMutex_ by the time beforeChord runs, so the
            // callback may query the focus itself. The recipient is stored outside the lambda so
            // that it can be returned afterwards.
            recipient = focusedRecipient();
            beforeChord(recipient);
            switch (recipient.chord) {
                case PasteChord::controlV:
                    return X11KeyInjector::Chord{{XK_Control_L}, XK_v};
                case PasteChord::controlShiftV:
                    return X11KeyInjector::Chord{{XK_Control_L, XK_Shift_L}, XK_v};
                case PasteChord::shiftInsert:
                    return X11KeyInjector::Chord{{XK_Shift_L}, XK_Insert};
            }
            // A chord value outside the three cases posts nothing.
            return std::nullopt;
        },
        pastePatience_);
    return posted ? std::optional{recipient} : std::nullopt;
}

bool X11PasteboardBackend::menuPaste(std::string& error) {
    // focusedProcess finishes, and lets go of queryMutex_, before the accessibility call starts.
    // It passes nullopt on when no process is known.
    return accessibility_.menuPaste(focusedProcess(), error);
}

std::optional<PasteError> X11PasteboardBackend::accessibilityInsert(const std::string& text) {
    return accessibility_.insertText(text, focusedProcess());
}

bool X11PasteboardBackend::typeText(const std::string& text, std::string& error) {
    if (!injector_) {
        error = "no X display";
        return false;
    }
    // Must come before typing: with Control still held, the letters would arrive as shortcuts
    // instead of text.
    injector_->letGoOfModifiers(kModifierPatience);
    return injector_->typeText(text, error);
}

// Unlike typeText, this does not first wait for held modifiers, and without an injector the
// command is dropped silently.
void X11PasteboardBackend::postKeyboardCommand(const KeyboardCommand& command) {
    if (injector_) {
        injector_->postKeyboardCommand(command);
    }
}

// Returns an object even when no display can be opened; its methods then report the failure one by
// one.
std::shared_ptr<PasteboardBackend> makeDesktopPasteboardBackend() {
    return std::make_shared<X11PasteboardBackend>();
}

}  // namespace dictova
