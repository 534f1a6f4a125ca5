/*
 * Maps modifier keys to their English names and builds shortcut texts from them. One table ties
 * Qt's flag and Qt's word to a modifier kind, and both lookups from Qt's side go through it to
 * modifier(), so a key has the same name everywhere. Translation is left to the caller, in
 * shortcutText() through the function passed in.
 */
#include "ui/common/KeyNames.h"

#include <QStringList>

#include "core/common/InterfaceText.h"

namespace dictova::KeyNames {

namespace {

// Fn has no row here, so only a direct call of modifier() gives its name.
struct QtModifier {
    Qt::KeyboardModifier flag;
    std::string_view qtWord;
    Modifier::Kind kind;
};

// In the order Qt writes them in a shortcut.
constexpr QtModifier qtModifiers[] = {
    {Qt::MetaModifier, "Meta", Modifier::Kind::command},
    {Qt::ControlModifier, "Ctrl", Modifier::Kind::control},
    {Qt::AltModifier, "Alt", Modifier::Kind::option},
    {Qt::ShiftModifier, "Shift", Modifier::Kind::shift},
};

}  // namespace

const char* modifier(Modifier::Kind kind) {
    switch (kind) {
        case Modifier::Kind::command:
            return interfaceText("Super");
        case Modifier::Kind::option:
            return interfaceText("Alt");
        case Modifier::Kind::shift:
            return interfaceText("Shift");
        case Modifier::Kind::control:
            return interfaceText("Ctrl");
        case Modifier::Kind::fn:
            return interfaceText("Fn");
    }
    return "";
}

const char* forQtWord(std::string_view qtWord) {
    for (const QtModifier& each : qtModifiers) {
        if (each.qtWord == qtWord) {
            return modifier(each.kind);
        }
    }
    return nullptr;
}

QString shortcutText(const QKeySequence& keys, QString (*lookUp)(const char* english)) {
    if (keys.isEmpty()) {
        return {};
    }
    const QKeyCombination chord = keys[0];
    QStringList parts;
    // The table's order decides the order of the names, not the order in which the keys were
    // given: Shift and Meta with V give "Super", "Shift" and then "V", before translation.
    for (const QtModifier& each : qtModifiers) {
        if (chord.keyboardModifiers().testFlag(each.flag)) {
            parts << lookUp(modifier(each.kind));
        }
    }
    // The key as written on it: a letter, a digit or a sign, the same in every language.
    parts << QKeySequence(chord.key()).toString(QKeySequence::PortableText);
    return parts.join(u'+');
}

}  // namespace dictova::KeyNames
