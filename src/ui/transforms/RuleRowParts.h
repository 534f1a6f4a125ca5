// The pieces both rule rows are made of: the rounded row background, the bare checkbox, the
// text field and the trash button, sized to the Transforms page's column headings.
#pragma once

#include <QCheckBox>
#include <QFontMetrics>
#include <QFrame>
#include <QLineEdit>
#include <QToolButton>

#include <algorithm>

#include "ui/common/Localization.h"
#include "ui/common/Owned.h"
#include "ui/common/SymbolIcons.h"
#include "ui/common/ViewKitStyle.h"

namespace dictova::ruleRow {

inline constexpr int spacing = 8;
inline constexpr int sideInset = 10;
inline constexpr int toggleWidth = 24;
inline constexpr int deleteWidth = 24;
inline constexpr int arrowWidth = 16;

// The checkbox column is as wide as its "On" heading in the interface language, and never
// narrower than the checkbox.
inline int toggleColumnWidth() {
    const QFontMetrics metrics(ViewKitStyle::captionFont());
    return std::max(toggleWidth, metrics.horizontalAdvance(localized("On")) + 2);
}

inline void paintBackground(QFrame& row) {
    ViewKitStyle::fillRounded(row, 8, ViewKitStyle::controlBackground());
}

// The row's render() sets its width to toggleColumnWidth(), again after a language change.
inline QCheckBox* toggle(QWidget* parent) {
    return makeOwned<QCheckBox>(parent);
}

inline QLineEdit* field(QWidget* parent) {
    auto* line = makeOwned<QLineEdit>(parent);
    line->setMinimumWidth(60);
    return line;
}

inline QToolButton* trash(QWidget* parent) {
    auto* button = makeOwned<QToolButton>(parent);
    button->setAutoRaise(true);
    button->setIcon(SymbolIcons::icon("trash"_symbol, ViewKitStyle::red()));
    button->setFixedWidth(deleteWidth);
    return button;
}

// Sets a field's text only when it differs, so a re-render while typing keeps the cursor.
inline void show(QLineEdit& field, const std::string& value) {
    const QString text = QString::fromStdString(value);
    if (field.text() != text) {
        field.setText(text);
    }
}

}  // namespace dictova::ruleRow
