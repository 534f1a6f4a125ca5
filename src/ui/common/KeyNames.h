// The names of the keys, from one table: the key caps, the hint that lists the modifiers, the
// shortcuts Qt writes in the windows' menus and those the tray menu writes in the desktop's
// language all say "Strg" and "Umschalt" on a German desktop. The names are keys of the
// translation tables; each place looks them up in the language it speaks.
#pragma once

#include <QKeySequence>
#include <QString>

#include <string_view>

#include "core/hotkey/Modifier.h"

namespace dictova::KeyNames {

// The English name of a modifier's key ("Super", "Alt", "Shift", "Ctrl", "Fn"), the key of
// its name in the tables. Linux keyboards print names, not signs, on their modifier keys.
const char* modifier(Modifier::Kind kind);

// The English name for a word Qt writes for a modifier in a shortcut ("Ctrl", "Shift", "Alt",
// and "Meta", which Linux desktops call Super); null for every other word.
const char* forQtWord(std::string_view qtWord);

// The shortcut as a menu writes it, the first chord only ("Strg+Umschalt+V"): the modifier
// names looked up by `lookUp` (localized, desktopText) in Qt's order, then the key as Qt
// writes it. Empty for an empty sequence.
QString shortcutText(const QKeySequence& keys, QString (*lookUp)(const char* english));

}  // namespace dictova::KeyNames
