/*
 * Turns the newest transcript and the paste-last hotkey into what a menu item can display. The
 * transcript passes through pasteLastPreview, and its result is what pasteLastTitle expects: an
 * empty preview selects the bare title, so the two must agree on that meaning. The shortcut is
 * worked out apart from both, and no state is kept between calls.
 */
#include "ui/app/MenuBarPresenter.h"

#include "ui/common/Localization.h"

#include <QString>
#include <QTextBoundaryFinder>

#include <string_view>

namespace dictova::MenuBarPresenter {
namespace {

bool isTrimmed(QChar c) {
    return c.isSpace() || c == QChar(0x2028) || c == QChar(0x2029) || c == QChar(0x85);
}

// Moves both ends inward and copies what is left: "  hi\n" stops at start 2 and end 4 and gives
// "hi". For text of white space alone, start meets end, the second loop does not run and the
// result is empty.
QString trimmed(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isTrimmed(text[start])) {
        ++start;
    }
    while (end > start && isTrimmed(text[end - 1])) {
        --end;
    }
    return text.mid(start, end - start);
}

// The key's own character, for the 47 keys a menu shortcut can show.
std::optional<char> keyCharacter(Key key) {
    static constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyz";
    static constexpr std::string_view digits = "0123456789";
    const auto index = static_cast<int>(key);
    // The subtraction relies on a to z standing together and in order in Key: Key::c lies 2 after
    // Key::a and gives letters[2]. The digits below rely on the same for zero to nine.
    if (index >= static_cast<int>(Key::a) && index <= static_cast<int>(Key::z)) {
        return letters[index - static_cast<int>(Key::a)];
    }
    if (index >= static_cast<int>(Key::zero) && index <= static_cast<int>(Key::nine)) {
        return digits[index - static_cast<int>(Key::zero)];
    }
    switch (key) {
        case Key::comma:
            return ',';
        case Key::period:
            return '.';
        case Key::slash:
            return '/';
        case Key::backslash:
            return '\\';
        case Key::quote:
            return '\'';
        case Key::semicolon:
            return ';';
        case Key::leftBracket:
            return '[';
        case Key::rightBracket:
            return ']';
        case Key::minus:
            return '-';
        case Key::equal:
            return '=';
        case Key::grave:
            return '`';
        default:
            return std::nullopt;
    }
}

}  // namespace

std::string pasteLastPreview(const std::optional<std::string>& newestText) {
    if (!newestText) {
        return "";
    }
    const QString text = trimmed(QString::fromStdString(*newestText));
    if (text.isEmpty()) {
        return "";
    }
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    // Stays -1 when the text has fewer graphemes than previewLength, which the test after the loop
    // reads as nothing to cut.
    qsizetype cut = -1;
    while (graphemes.toNextBoundary() != -1) {
        if (++count == previewLength) {
            // The position counts UTF-16 units, not graphemes, so it can go to left() as it is and
            // never splits an emoji or a combined accent.
            cut = graphemes.position();
            break;
        }
    }
    // With exactly 40 graphemes the cut equals the size, and the text is returned whole without
    // "…". With 41 plain letters the cut is 40 of 41, so 40 letters and "…" come back.
    if (cut < 0 || cut >= text.size()) {
        return text.toStdString();
    }
    return (text.left(cut) + QStringLiteral("…")).toStdString();
}

std::string pasteLastTitle(const std::string& preview) {
    if (preview.empty()) {
        return desktopText("Paste Last Transcript").toStdString();
    }
    return desktopText("Paste Last Transcript (%1)")
        .arg(QString::fromStdString(preview))
        .toStdString();
}

std::optional<QKeySequence> pasteLastShortcut(const std::optional<HotKey>& hotkey) {
    if (!hotkey || !hotkey->key) {
        return std::nullopt;
    }
    const auto character = keyCharacter(*hotkey->key);
    if (!character) {
        return std::nullopt;
    }
    // Parses the character as a shortcut text to get Qt's key code; only that key is used below.
    // Command and shift with v, for example, end as Meta+Shift+V.
    QKeyCombination combination = QKeySequence(QString(QChar(*character)).toUpper())[0];
    Qt::KeyboardModifiers modifiers;
    for (const Modifier& modifier : hotkey->modifiers.modifiers()) {
        switch (modifier.kind) {
            case Modifier::Kind::command:
                modifiers |= Qt::MetaModifier;
                break;
            case Modifier::Kind::option:
                modifiers |= Qt::AltModifier;
                break;
            case Modifier::Kind::shift:
                modifiers |= Qt::ShiftModifier;
                break;
            case Modifier::Kind::control:
                modifiers |= Qt::ControlModifier;
                break;
            case Modifier::Kind::fn:
                break;
        }
    }
    return QKeySequence(QKeyCombination(modifiers, combination.key()));
}

}  // namespace dictova::MenuBarPresenter
