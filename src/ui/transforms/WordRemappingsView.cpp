/*
 * Edits the word rules held in the settings state and previews their effect on a scratchpad text.
 * State flows one way: presentWordRemappings() turns it into a model, and render() writes the
 * model into the widgets and lets syncRows() match the rows to the rules. User input flows back as
 * actions sent to the store, for the rows through bindings that look their rule up by id. Beside
 * this, the page reports whether the scratchpad has the focus, and withdraws that report when it
 * is hidden or destroyed. The constructor must build every widget before it calls start().
 */
#include "ui/transforms/WordRemappingsView.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "core/rules/WordRemappingApplier.h"
#include "core/rules/WordRemovalApplier.h"
#include "ui/common/Card.h"
#include "ui/common/Localization.h"
#include "ui/common/Owned.h"
#include "ui/common/ScrollColumn.h"
#include "ui/common/SegmentedPicker.h"
#include "ui/common/SymbolIcons.h"
#include "ui/common/ViewKitStyle.h"
#include "ui/transforms/RemappingRow.h"
#include "ui/transforms/RemovalRow.h"
#include "ui/transforms/RuleRowParts.h"

namespace dictova {

namespace {

using Feature = SettingsFeature;

// The label starts without text: render() or its caller fills it, so that it can follow the
// interface language.
QLabel* caption(QWidget* parent, bool semibold = false) {
    auto* label = makeOwned<QLabel>(parent);
    QFont font = ViewKitStyle::captionFont();
    if (semibold) {
        font.setWeight(QFont::DemiBold);
    }
    label->setFont(font);
    ViewKitStyle::setTextColour(label, ViewKitStyle::secondaryText());
    return label;
}

// The preview box: the text on a rounded fill of the control background.
class PreviewLabel : public QLabel {
  public:
    using QLabel::QLabel;

  protected:
    // The fill comes first, since QLabel then draws its text over it.
    void paintEvent(QPaintEvent* event) override {
        ViewKitStyle::fillRounded(*this, 6, ViewKitStyle::controlBackground());
        QLabel::paintEvent(event);
    }
};

// A group box: a title and its explanation over the content.
QWidget* groupBox(QLabel*& title, QLabel*& subtitle, QVBoxLayout*& content, QWidget* parent) {
    // Hands back four widgets and layouts: the box as the result, and the two labels and the
    // card's content layout through the reference parameters, whose old values are overwritten
    // unread. The box is what showSection() shows or hides, so the heading disappears together
    // with the rows.
    auto* box = makeOwned<QWidget>(parent);
    auto* outer = makeOwned<QVBoxLayout>(box);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(6);
    title = makeOwned<QLabel>(box);
    title->setFont(ViewKitStyle::headlineFont());
    subtitle = caption(box);
    subtitle->setWordWrap(true);
    auto* heading = makeOwned<QVBoxLayout>();
    heading->setSpacing(4);
    heading->addWidget(title);
    heading->addWidget(subtitle);
    outer->addLayout(heading);
    // A grey group box, so the rows' own fill stands out from it.
    auto* card = makeOwned<Card>(Card::Style::tinted, QColor(Qt::gray), box);
    card->content()->setContentsMargins(10, 4 + 6, 10, 4 + 6);
    card->content()->setSpacing(10);
    content = card->content();
    outer->addWidget(card);
    return box;
}

// The column headings above the rows, spaced like the rows' own columns.
QHBoxLayout* headingRow() {
    // Made without a parent: the caller must pass it to addLayout(), which takes ownership.
    auto* row = makeOwned<QHBoxLayout>();
    row->setContentsMargins(ruleRow::sideInset, 0, ruleRow::sideInset, 0);
    row->setSpacing(ruleRow::spacing);
    return row;
}

// Below the headings: the group's rows, 6 points apart, then its add button at the leading edge.
// Returns the rows' column.
QVBoxLayout* rowsWithAddButton(QVBoxLayout* group, QPushButton*& add, QWidget* parent) {
    // The rows get a layout with nothing else in it, so that syncRows() can use a rule's index as
    // its row's position. The add button lives in a separate layout below and never shifts those
    // indices.
    auto* rows = makeOwned<QVBoxLayout>();
    rows->setSpacing(6);
    group->addLayout(rows);
    add = makeOwned<QPushButton>(parent);
    add->setIcon(SymbolIcons::icon("plus"_symbol));
    auto* addRow = makeOwned<QHBoxLayout>();
    addRow->addWidget(add);
    addRow->addStretch(1);
    group->addLayout(addRow);
    return rows;
}

// Joins one rule of a settings list to a row by id, not by position, because positions move when
// other rules are added or deleted. With rules A, B, C and A deleted, an edit from B's row finds B
// at index 0 and changes it there. The member pointer selects the list, so removals and remappings
// share this code.
template <class Rule>
Binding<Rule> ruleBinding(const Store<SettingsFeature>& store, const Uuid& id,
                          std::vector<Rule> DictovaSettings::*list, const char* field) {
    // What a row shows after its rule went, until the page drops the row.
    auto last = std::make_shared<Rule>();
    // If the rule is already gone at the first read, the row gets a default rule that still has
    // the right id. The shared pointer lets the getter update this value although its lambda is
    // const, and copies of the binding share it.
    last->id = id;
    auto find = [id](auto& rules) {
        return std::find_if(rules.begin(), rules.end(),
                            [&](const Rule& rule) { return rule.id == id; });
    };
    return {[store, list, last, find] {
                // A copy of the list, so the iterator below points into memory that this call
                // owns.
                auto rules = store.state().dictovaSettings.get().*list;
                if (auto found = find(rules); found != rules.end()) {
                    *last = *found;
                }
                return *last;
            },
            [store, list, field, find, id](const Rule& changed) {
                // The position is found again when the edit arrives: an edit of a rule that was
                // deleted meanwhile is dropped, and never lands on another rule.
                auto rules = store.state().dictovaSettings.get().*list;
                // The edit is made in a local copy, and the action then carries the whole list
                // with this one entry changed.
                auto found = find(rules);
                if (found == rules.end()) {
                    return;
                }
                *found = changed;
                found->id = id;  // a row never changes which rule it is
                store.send(Feature::BindingAction{
                    Feature::Binding::setting(field, list, std::move(rules))});
            }};
}

// Matches the row widgets to the rules by id and keeps existing widgets, so that a field being
// typed in survives a redraw. For rows A, B, C and rules C, A, D, next becomes C, A and a new D,
// while B stays behind in rows and is dropped. An empty rule list drops every row.
template <class Row, class Rule>
void syncRows(std::vector<std::pair<Uuid, Row*>>& rows, const std::vector<Rule>& rules,
              QVBoxLayout* layout, const std::function<Row*(const Uuid&)>& make) {
    std::vector<std::pair<Uuid, Row*>> next;
    for (const Rule& rule : rules) {
        auto kept = std::find_if(rows.begin(), rows.end(),
                                 [&](const auto& entry) { return entry.first == rule.id; });
        // Two rules with one id (an edited file) get one row, for the first.
        if (std::any_of(next.begin(), next.end(),
                        [&](const auto& entry) { return entry.first == rule.id; })) {
            continue;
        }
        if (kept != rows.end()) {
            // Copied before the erase, which invalidates kept. Erasing it means that whatever is
            // left in rows after the loop has no rule any more.
            next.push_back(*kept);
            rows.erase(kept);
        } else {
            next.emplace_back(rule.id, make(rule.id));
        }
    }
    // The row is hidden at once because it stays a child of its box until it is deleted.
    // deleteLater() waits for the event loop, so a row whose own signal led here is not destroyed
    // while its handler still runs.
    for (auto& [id, row] : rows) {
        layout->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    // Inserting in ascending order puts each row in its final place: after step i, positions 0 to
    // i are right. A kept row is moved from its old position, not shown twice. render() runs for
    // kept rows as well, since their rule or the interface language may have changed.
    for (std::size_t i = 0; i < next.size(); ++i) {
        layout->insertWidget(static_cast<int>(i), next[i].second);
        next[i].second->render();
    }
    rows = std::move(next);
}

// The section picker, in the interface language.
std::vector<SegmentedPicker::Segment> sectionSegments() {
    // The first string of each pair is a fixed key, which onChoose and showSection() rely on; only
    // the second is translated.
    return {{"removals", localized("Word Removals")}, {"remappings", localized("Word Remappings")}};
}

}  // namespace

// The remappings work on what the removals left, so swapping the steps could change the result.
// Only the removals have a switch for the whole list; with it off, the text goes to the remappings
// as it came.
std::string wordModificationPreview(const std::string& text, const DictovaSettings& settings) {
    std::string result = text;
    if (settings.wordRemovalsEnabled) {
        result = WordRemovalApplier::apply(result, settings.wordRemovals);
    }
    return WordRemappingApplier::apply(result, settings.wordRemappings);
}

// Builds the model from the state alone, without touching a widget. The rule lists are copied
// whole, switched-off rules included, because the page must still show a row for those.
WordRemappingsViewModel presentWordRemappings(const SettingsFeature::State& state) {
    const DictovaSettings settings = state.dictovaSettings.get();
    WordRemappingsViewModel model;
    model.scratchpadText = QString::fromStdString(state.remappingScratchpadText);
    const std::string preview = wordModificationPreview(state.remappingScratchpadText, settings);
    // The dash stands for an empty result, whether the scratchpad is empty or the rules removed
    // everything. A result of spaces alone is not empty and is shown as it is.
    model.preview = preview.empty() ? QStringLiteral("—") : QString::fromStdString(preview);
    model.wordRemovalsEnabled = settings.wordRemovalsEnabled;
    model.removals = settings.wordRemovals;
    model.remappings = settings.wordRemappings;
    return model;
}

WordRemappingsView::WordRemappingsView(Store<SettingsFeature> store, QWidget* parent)
    : StorePage(std::move(store), presentWordRemappings, parent) {
    const auto [scroll, content, layout] = makeScrollColumn(this, 16);
    // With the bar always there, the column keeps its width when added rows or another section
    // make the page taller.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto* header = makeOwned<QVBoxLayout>();
    header->setSpacing(6);
    title_ = makeOwned<QLabel>(content);
    QFont titleFont = ViewKitStyle::titleFont();
    titleFont.setBold(true);
    title_->setFont(titleFont);
    subtitle_ = makeOwned<QLabel>(content);
    subtitle_->setWordWrap(true);
    ViewKitStyle::setTextColour(subtitle_, ViewKitStyle::secondaryText());
    header->addWidget(title_);
    header->addWidget(subtitle_);
    layout->addLayout(header);

    // The scratchpad and its preview, side by side.
    auto* scratchCard = makeOwned<Card>(Card::Style::tinted, QColor(Qt::gray), content);
    scratchCard->content()->setContentsMargins(12, 6 + 6, 12, 6 + 6);
    auto* columns = makeOwned<QHBoxLayout>();
    columns->setSpacing(12);
    auto* left = makeOwned<QVBoxLayout>();
    left->setSpacing(4);
    scratchpadCaption_ = caption(scratchCard, true);
    scratchpad_ = makeOwned<QLineEdit>(scratchCard);
    left->addWidget(scratchpadCaption_);
    left->addWidget(scratchpad_);
    auto* right = makeOwned<QVBoxLayout>();
    right->setSpacing(4);
    previewCaption_ = caption(scratchCard, true);
    preview_ = makeOwned<PreviewLabel>(scratchCard);
    preview_->setContentsMargins(8, 6, 8, 6);
    preview_->setWordWrap(true);
    preview_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    preview_->setMinimumWidth(120);
    // Without this QLabel guesses the format, and a scratchpad text such as <b>word</b> would show
    // as bold instead of as typed.
    preview_->setTextFormat(Qt::PlainText);
    preview_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    right->addWidget(previewCaption_);
    right->addWidget(preview_);
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    scratchCard->content()->addLayout(columns);
    layout->addWidget(scratchCard);

    picker_ = makeOwned<SegmentedPicker>(content);
    layout->addWidget(picker_);

    QVBoxLayout* removals = nullptr;
    removalsBox_ = groupBox(removalsTitle_, removalsSubtitle_, removals, content);
    removalsEnabled_ = makeOwned<QCheckBox>(removalsBox_);
    removals->addWidget(removalsEnabled_);
    auto* removalHeadings = headingRow();
    removalsOn_ = caption(removalsBox_);
    removalsPattern_ = caption(removalsBox_);
    removalHeadings->addWidget(removalsOn_);
    removalHeadings->addWidget(removalsPattern_, 1);
    // Takes up the width of the rows' trash button, which has no heading.
    removalHeadings->addSpacing(ruleRow::deleteWidth);
    removals->addLayout(removalHeadings);
    removalRowsLayout_ = rowsWithAddButton(removals, addRemoval_, removalsBox_);
    layout->addWidget(removalsBox_);

    QVBoxLayout* remappings = nullptr;
    remappingsBox_ = groupBox(remappingsTitle_, remappingsSubtitle_, remappings, content);
    auto* remappingHeadings = headingRow();
    remappingsOn_ = caption(remappingsBox_);
    remappingsMatch_ = caption(remappingsBox_);
    auto* arrow = makeOwned<QLabel>(remappingsBox_);
    // The same fixed width as the arrow in the rows, so the two stretched headings share the
    // remaining space as the rows' two fields do.
    arrow->setFixedWidth(ruleRow::arrowWidth);
    arrow->setAlignment(Qt::AlignCenter);
    arrow->setPixmap(
        SymbolIcons::icon("arrow.right"_symbol, ViewKitStyle::secondaryText()).pixmap(12, 12));
    remappingsReplace_ = caption(remappingsBox_);
    remappingHeadings->addWidget(remappingsOn_);
    remappingHeadings->addWidget(remappingsMatch_, 1);
    remappingHeadings->addWidget(arrow);
    remappingHeadings->addWidget(remappingsReplace_, 1);
    remappingHeadings->addSpacing(ruleRow::deleteWidth);
    remappings->addLayout(remappingHeadings);
    remappingRowsLayout_ = rowsWithAddButton(remappings, addRemapping_, remappingsBox_);
    layout->addWidget(remappingsBox_);
    layout->addStretch(1);

    // The segments are set before showSection() selects one of them by its key.
    picker_->setSegments(sectionSegments());
    picker_->onChoose = [this](const QString& value) {
        showSection(value == "remappings" ? ModificationSection::remappings
                                          : ModificationSection::removals);
    };
    showSection(ModificationSection::removals);

    // Only typing by the user sends this action. The setText() in render() does not emit
    // textEdited, so drawing the state never echoes it back to the store.
    connect(scratchpad_, &QLineEdit::textEdited, this, [this](const QString& text) {
        send(Feature::BindingAction{Feature::Binding::state(
            "remappingScratchpadText", &SettingsFeature::State::remappingScratchpadText,
            text.toStdString(), FieldPrivacy::privateValue)});
    });
    // Focus changes are events of the line edit itself; the page sees them only through this
    // filter.
    scratchpad_->installEventFilter(this);
    connect(removalsEnabled_, &QCheckBox::clicked, this, [this](bool on) {
        send(Feature::BindingAction{Feature::Binding::setting(
            "wordRemovalsEnabled", &DictovaSettings::wordRemovalsEnabled, on)});
    });
    // Nothing is added to the page here: the action asks for a new rule, and syncRows() makes its
    // row once the rule is in the model.
    connect(addRemoval_, &QPushButton::clicked, this, [this] { send(Feature::AddWordRemoval{}); });
    connect(addRemapping_, &QPushButton::clicked, this,
            [this] { send(Feature::AddWordRemapping{}); });

    // Stays last, as render() writes to all the widgets made above.
    start();
}

// The hideEvent() of this class can no longer run once the base destructor hides the widget, so
// the report has to be made here. goneReported_ is true before the first showing and after a hide,
// and in both cases nothing is sent.
WordRemappingsView::~WordRemappingsView() {
    // A page destroyed while shown has disappeared too.
    if (!goneReported_) {
        reportGone();
    }
}

// The type of the member pointer settles which kind of rule the binding carries. The string is the
// name sent along with the edited list.
Binding<WordRemoval> WordRemappingsView::removalBinding(const Uuid& id) const {
    return ruleBinding(store(), id, &DictovaSettings::wordRemovals, "wordRemovals");
}

Binding<WordRemapping> WordRemappingsView::remappingBinding(const Uuid& id) const {
    return ruleBinding(store(), id, &DictovaSettings::wordRemappings, "wordRemappings");
}

// A snapshot in display order. The rows belong to their box, and a later render() may delete one
// whose rule is gone, so the pointers should not be kept.
std::vector<RemovalRow*> WordRemappingsView::removalRows() const {
    std::vector<RemovalRow*> rows;
    for (const auto& [id, row] : removalRows_) {
        rows.push_back(row);
    }
    return rows;
}

std::vector<RemappingRow*> WordRemappingsView::remappingRows() const {
    std::vector<RemappingRow*> rows;
    for (const auto& [id, row] : remappingRows_) {
        rows.push_back(row);
    }
    return rows;
}

// Exactly one of the two boxes is visible afterwards. The choice stays in the page and is not sent
// to the store; render() updates the rows of both sections, so the newly shown one needs no
// refresh.
void WordRemappingsView::showSection(ModificationSection section) {
    activeSection_ = section;
    picker_->setSelection(section == ModificationSection::removals ? "removals" : "remappings");
    removalsBox_->setVisible(section == ModificationSection::removals);
    remappingsBox_->setVisible(section == ModificationSection::remappings);
}

// Only listens: the event goes on to the base class, so the line edit still handles its focus as
// usual.
bool WordRemappingsView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scratchpad_) {
        if (event->type() == QEvent::FocusIn) {
            reportFocus(true);
        } else if (event->type() == QEvent::FocusOut) {
            reportFocus(false);
        }
    }
    return StorePage::eventFilter(watched, event);
}

void WordRemappingsView::reportFocus(bool focused) {
    // Only changes are reported, never the initial value.
    if (focused == isScratchpadFocused_) {
        return;
    }
    // Stored before the send, so that a focus event arriving during it is compared with the new
    // value. Two FocusIn events in a row send one action.
    isScratchpadFocused_ = focused;
    send(Feature::SetRemappingScratchpadFocused{focused});
}

// Sends the action even if the scratchpad never had the focus. Clearing isScratchpadFocused_ means
// that a FocusOut arriving later sends nothing more, and that a FocusIn on the next visit counts
// as a change.
void WordRemappingsView::reportGone() {
    goneReported_ = true;
    isScratchpadFocused_ = false;
    send(Feature::SetRemappingScratchpadFocused{false});
}

void WordRemappingsView::showEvent(QShowEvent* event) {
    StorePage::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimized window is
    // restored. They are not a new visit, so they leave the flag alone here and in hideEvent().
    if (!event->spontaneous()) {
        goneReported_ = false;
    }
}

void WordRemappingsView::hideEvent(QHideEvent* event) {
    StorePage::hideEvent(event);
    // The dictation must not keep skipping the rules once the user has left the page.
    if (!event->spontaneous() && !goneReported_) {
        reportGone();
    }
}

// Runs for every model and sets all texts again, not just the changed ones, because that is how a
// new interface language reaches the page.
void WordRemappingsView::render(const WordRemappingsViewModel& model) {
    title_->setText(localized("Transcript Modifications"));
    subtitle_->setText(
        localized("Remove or replace words in every transcript. Removals use regex "
                  "patterns and match whole words."));
    scratchpadCaption_->setText(localized("Scratchpad"));
    scratchpad_->setPlaceholderText(localized("Say something…"));
    previewCaption_->setText(localized("Preview"));
    picker_->setSegments(sectionSegments());
    removalsTitle_->setText(localized("Word Removals"));
    removalsSubtitle_->setText(
        localized("Remove filler words using case-insensitive regex patterns."));
    removalsEnabled_->setText(localized("Enable Word Removals"));
    removalsOn_->setText(localized("On"));
    // The function the rows use too, so heading and checkboxes agree. A heading 30 pixels wide
    // gives max(24, 30 + 2) = 32; one of 15 gives 24.
    removalsOn_->setFixedWidth(ruleRow::toggleColumnWidth());
    removalsPattern_->setText(localized("Pattern"));
    addRemoval_->setText(localized("Add Removal"));
    remappingsTitle_->setText(localized("Word Remappings"));
    remappingsSubtitle_->setText(localized(
        "Replace specific words in every transcript. Matches whole words, case-insensitive, in "
        "order."));
    remappingsOn_->setText(localized("On"));
    remappingsOn_->setFixedWidth(ruleRow::toggleColumnWidth());
    remappingsMatch_->setText(localized("Match"));
    remappingsReplace_->setText(localized("Replace"));
    addRemapping_->setText(localized("Add Remapping"));

    // setText() moves the cursor to the end even for equal text. A letter typed in the middle
    // comes back from the state unchanged, so it is skipped here and the cursor stays.
    if (scratchpad_->text() != model.scratchpadText) {
        scratchpad_->setText(model.scratchpadText);
    }
    preview_->setText(model.preview);
    removalsEnabled_->setChecked(model.wordRemovalsEnabled);

    // The row type is named because it cannot be deduced from a lambda passed as a std::function.
    // The lambda runs only for ids without a row, and the delete callback copies the id, since the
    // reference ends with the call.
    syncRows<RemovalRow>(removalRows_, model.removals, removalRowsLayout_, [this](const Uuid& id) {
        return makeOwned<RemovalRow>(
            removalBinding(id), [this, id] { send(Feature::RemoveWordRemoval{id}); }, removalsBox_);
    });
    // The same steps for the second list. Pressing delete only sends the action; the row goes when
    // a later model no longer has its rule.
    syncRows<RemappingRow>(
        remappingRows_, model.remappings, remappingRowsLayout_, [this](const Uuid& id) {
            return makeOwned<RemappingRow>(
                remappingBinding(id), [this, id] { send(Feature::RemoveWordRemapping{id}); },
                remappingsBox_);
        });
}

}  // namespace dictova
