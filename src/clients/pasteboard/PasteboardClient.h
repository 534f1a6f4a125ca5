#pragma once

#include <string>
#include <string_view>

#include "arch/DependencyKeys.h"
#include "arch/Operation.h"
#include "core/hotkey/HotKey.h"

namespace dictova {

// Puts finished text into the application that has the keyboard focus, as if the user had
// pasted it, and optionally leaves it on the clipboard. None of the operations reports a
// failure: insertion problems are handled inside (the text stays on the clipboard).
struct PasteboardClient {
    static constexpr std::string_view key = DependencyKeys::pasteboard;

    // Inserts the text through the clipboard or by typing, as the settings say. Returns once
    // the text is on its way, before the user's clipboard is put back.
    Operation<void(std::string)> paste{"PasteboardClient.paste"};
    // Puts the text on the clipboard; nothing is saved or restored.
    Operation<void(std::string)> copy{"PasteboardClient.copy"};
    // Posts the chord (its modifiers, its key, the releases) as synthetic key events.
    Operation<void(KeyboardCommand)> sendKeyboardCommand{"PasteboardClient.sendKeyboardCommand"};

    // Every operation unimplemented; the live value is built by PasteboardClientLive.
    static PasteboardClient testValue() { return {}; }
};

}  // namespace dictova
