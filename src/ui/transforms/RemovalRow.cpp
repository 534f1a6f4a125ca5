/*
 * Shows one removal rule and passes the user's edits of it straight to the binding. The
 * constructor makes the controls, wires them and draws them once; render() later redraws them from
 * the binding, which stays the row's only source for the rule. The trash button just calls
 * onDelete_: the row does not remove itself.
 */
#include "ui/transforms/RemovalRow.h"

#include <QHBoxLayout>

#include "ui/transforms/RuleRowParts.h"

namespace dictova {

RemovalRow::RemovalRow(Binding<WordRemoval> removal, std::function<void()> onDelete,
                       QWidget* parent)
    : QFrame(parent), removal_(std::move(removal)), onDelete_(std::move(onDelete)) {
    auto* layout = makeOwned<QHBoxLayout>(this);
    layout->setContentsMargins(ruleRow::sideInset, 6, ruleRow::sideInset, 6);
    layout->setSpacing(ruleRow::spacing);
    enabled_ = ruleRow::toggle(this);
    pattern_ = ruleRow::field(this);
    delete_ = ruleRow::trash(this);
    layout->addWidget(enabled_);
    // The pattern takes all the spare width; the columns on either side have fixed widths.
    layout->addWidget(pattern_, 1);
    layout->addWidget(delete_);

    // Each change writes the whole rule, read afresh, with one field changed.
    connect(enabled_, &QCheckBox::clicked, this, [this](bool on) {
        WordRemoval rule = removal_.get();
        rule.isEnabled = on;
        removal_.set(rule);
    });
    // The pattern is written at each keystroke, so a half-typed regex reaches the rule too.
    connect(pattern_, &QLineEdit::textEdited, this, [this](const QString& text) {
        WordRemoval rule = removal_.get();
        rule.pattern = text.toStdString();
        removal_.set(rule);
    });
    connect(delete_, &QToolButton::clicked, this, [this] { onDelete_(); });
    render();
}

void RemovalRow::render() {
    const WordRemoval rule = removal_.get();
    pattern_->setPlaceholderText(localized("Regex Pattern"));
    // As wide as the "On" heading, which changes with the interface language.
    enabled_->setFixedWidth(ruleRow::toggleColumnWidth());
    enabled_->setChecked(rule.isEnabled);
    ruleRow::show(*pattern_, rule.pattern);
}

void RemovalRow::paintEvent(QPaintEvent* event) {
    ruleRow::paintBackground(*this);
    QFrame::paintEvent(event);
}

}  // namespace dictova
