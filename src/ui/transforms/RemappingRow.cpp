/*
 * Lets the user edit, switch or delete one remapping rule without keeping a copy of it. The
 * constructor builds the controls and calls render(), which fills them from the binding. From then
 * on each user edit reads the rule through the binding, changes one field and writes the rule
 * back, while the trash button calls onDelete_. The page calls render() again when it redraws its
 * rows.
 */
#include "ui/transforms/RemappingRow.h"

#include <QHBoxLayout>
#include <QLabel>

#include "ui/transforms/RuleRowParts.h"

namespace dictova {

RemappingRow::RemappingRow(Binding<WordRemapping> remapping, std::function<void()> onDelete,
                           QWidget* parent)
    : QFrame(parent), remapping_(std::move(remapping)), onDelete_(std::move(onDelete)) {
    auto* layout = makeOwned<QHBoxLayout>(this);
    layout->setContentsMargins(ruleRow::sideInset, 6, ruleRow::sideInset, 6);
    layout->setSpacing(ruleRow::spacing);
    enabled_ = ruleRow::toggle(this);
    match_ = ruleRow::field(this);
    auto* arrow = makeOwned<QLabel>(this);
    arrow->setFixedWidth(ruleRow::arrowWidth);
    arrow->setAlignment(Qt::AlignCenter);
    arrow->setPixmap(
        SymbolIcons::icon("arrow.right"_symbol, ViewKitStyle::secondaryText()).pixmap(14, 14));
    replacement_ = ruleRow::field(this);
    delete_ = ruleRow::trash(this);
    layout->addWidget(enabled_);
    layout->addWidget(match_, 1);
    layout->addWidget(arrow);
    layout->addWidget(replacement_, 1);
    layout->addWidget(delete_);

    // clicked and textEdited fire for user actions only, not for setChecked() or setText(), so
    // render() can fill the controls without writing back. Reading the rule anew keeps its other
    // fields current: typing a match does not bring back an old isEnabled.
    connect(enabled_, &QCheckBox::clicked, this, [this](bool on) {
        WordRemapping rule = remapping_.get();
        rule.isEnabled = on;
        remapping_.set(rule);
    });
    connect(match_, &QLineEdit::textEdited, this, [this](const QString& text) {
        WordRemapping rule = remapping_.get();
        rule.match = text.toStdString();
        remapping_.set(rule);
    });
    connect(replacement_, &QLineEdit::textEdited, this, [this](const QString& text) {
        WordRemapping rule = remapping_.get();
        rule.replacement = text.toStdString();
        remapping_.set(rule);
    });
    connect(delete_, &QToolButton::clicked, this, [this] { onDelete_(); });
    // Last, because render() uses the controls made above.
    render();
}

void RemappingRow::render() {
    const WordRemapping rule = remapping_.get();
    match_->setPlaceholderText(localized("Match"));
    replacement_->setPlaceholderText(localized("Replace"));
    // As wide as the "On" heading, which changes with the interface language.
    enabled_->setFixedWidth(ruleRow::toggleColumnWidth());
    enabled_->setChecked(rule.isEnabled);
    ruleRow::show(*match_, rule.match);
    ruleRow::show(*replacement_, rule.replacement);
}

void RemappingRow::paintEvent(QPaintEvent* event) {
    ruleRow::paintBackground(*this);
    QFrame::paintEvent(event);
}

}  // namespace dictova
