// What the tray menu shows, decided from the history and the settings: the preview of the
// newest transcript in the paste item's label, and the shortcut that item displays.
#pragma once

#include <QKeySequence>

#include <optional>
#include <string>

#include "core/hotkey/HotKey.h"

namespace dictova {

namespace MenuBarPresenter {

inline constexpr int previewLength = 40;

// Nothing for no transcript. Else the text trimmed of white space and line breaks; its first
// 40 characters (as a reader counts them) followed by "…" when it is longer; empty when only
// white space was left.
std::string pasteLastPreview(const std::optional<std::string>& newestText);

// "Paste Last Transcript", with the preview in parentheses when there is one, in the
// desktop's language (desktopText). Tray menus on Linux hold plain text items, so the preview
// shares the item's label.
std::string pasteLastTitle(const std::string& preview);

// The shortcut the menu shows for the paste-last hotkey: none when absent, modifier-only or on
// a key a menu cannot show (only letters, digits and the punctuation keys can). Sides are
// dropped and so is fn; command is Qt's Meta, which menus show as Super, option Alt.
std::optional<QKeySequence> pasteLastShortcut(const std::optional<HotKey>& hotkey);

}  // namespace MenuBarPresenter

}  // namespace dictova
