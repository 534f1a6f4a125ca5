#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/hotkey/HotKey.h"

namespace dictova {

// The two selections a paste may use: the clipboard, and the primary selection that some
// terminals paste from.
enum class PasteSelection { clipboard, primary };

// One saved clipboard item: (type name, bytes) pairs in the order the owner offered them.
using PasteboardItem = std::vector<std::pair<std::string, std::string>>;
// What a selection held: one entry per item that had something worth keeping (at most one on
// X11, where a selection has a single owner).
using PasteboardSnapshot = std::vector<PasteboardItem>;

// How the focused application wants to be asked to paste.
enum class PasteChord {
    controlV,       // ordinary applications
    controlShiftV,  // most terminals
    shiftInsert,    // xterm and urxvt, which paste the primary selection
};

// The application a paste is for, as the desktop names it and knows its requests.
struct PasteRecipient {
    // As the log names it ("gnome-terminal-server"); empty when no window has the focus.
    std::string name;
    PasteChord chord = PasteChord::controlV;
    // A terminal that looks at which types each new clipboard offers and drops a chord that
    // comes before that look (gnome-terminal and its kin).
    bool pasteOffUntilLooked = false;
    // Which requests for a selection of ours are this application's, by its window and by the
    // process that runs it (0: not known); opaque to the roads.
    std::uint64_t client = 0;
    std::int64_t process = 0;
};

// Whether the application a paste went to may still fetch it.
enum class RecipientPresence {
    // It has the keyboard focus (the window the chord went to or another of its windows).
    focused,
    // Its window is still there, but another application has the focus.
    elsewhere,
    // Its window is gone, or the chord went to no window at all.
    gone,
};

// What one application asked of the selections of ours since a mark.
struct SelectionAsks {
    // Which types a selection offers.
    int types = 0;
    // The bytes of a type: how a paste learns that the application fetched it.
    int fetches = 0;
};

// Why the accessibility insert did not happen.
enum class PasteError {
    systemWideElementCreationFailed,
    focusedElementNotFound,
    elementDoesNotSupportTextEditing,
    failedToInsertText,
};

// What the desktop offers text insertion: the selections, synthetic keys and accessibility.
// Implemented on X11 and AT-SPI in src/platform; tests give fakes. Calls may come from any
// thread, one at a time.
class PasteboardBackend {
  public:
    virtual ~PasteboardBackend() = default;

    // The saved types the owner of `selection` offers, with their bytes.
    virtual PasteboardSnapshot snapshot(PasteSelection selection) = 0;
    // Replaces the selection's contents with the snapshot; an empty snapshot leaves the
    // selection empty.
    virtual void restore(PasteSelection selection, const PasteboardSnapshot& snapshot) = 0;
    // Replaces the selection's contents with the text; false when it could not be done.
    virtual bool setString(PasteSelection selection, const std::string& text) = 0;
    // Moves on every change of the clipboard, ours or anyone's.
    virtual std::uint64_t changeCount() = 0;
    // Where the stream of requests answered for the selections of ours stands now: a mark
    // for asksSince.
    virtual std::uint64_t requestMark() = 0;
    // What `recipient` asked of the selections of ours after `mark`, on any of its connections
    // to the desktop (some applications read the clipboard on one apart from their window's).
    // Other programs asking (clipboard managers read every new clipboard at once) do not count.
    virtual SelectionAsks asksSince(std::uint64_t mark, const PasteRecipient& recipient) = 0;
    // Called, on a thread of the backend, after each request answered and each change of the
    // clipboard: a paste waiting for one looks again. Empty: nobody is told.
    virtual void setActivityListener(std::function<void()> listener) = 0;
    // The application that has the focus now.
    virtual PasteRecipient focusedRecipient() = 0;
    // Where `recipient` (from focusedRecipient or postPasteChord) stands now.
    virtual RecipientPresence presence(const PasteRecipient& recipient) = 0;

    // Once the user holds no modifier, takes the application focused then, lets `beforeChord`
    // wait for what it must, and posts that application's chord. The application the chord
    // went to; nothing when any of its events could not be made or posted.
    virtual std::optional<PasteRecipient> postPasteChord(
        const std::function<void(const PasteRecipient&)>& beforeChord) = 0;
    // Runs the focused application's Edit > Paste menu item; false when there is none or it is
    // disabled. `error` gets a description when the attempt itself failed.
    virtual bool menuPaste(std::string& error) = 0;
    // Replaces the focused text field's selection with the text, or inserts it at the caret.
    virtual std::optional<PasteError> accessibilityInsert(const std::string& text) = 0;
    // Types the text key by key; false (with a description) when it could not be typed.
    virtual bool typeText(const std::string& text, std::string& error) = 0;
    // Posts the command's modifier presses, its key and the releases.
    virtual void postKeyboardCommand(const KeyboardCommand& command) = 0;
};

}  // namespace dictova
