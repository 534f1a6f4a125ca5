/*
 * Shows either the setup checklist or, once setup is complete, a confirmation card with suggested
 * next steps. The constructor builds both sides and connects the clicks, but leaves the headings,
 * row titles and button texts empty until render() sets them. render() keeps the model in shown_,
 * which the row clicks read to find their destination. Clicks change nothing here; they send an
 * action, and the result comes back as another render().
 */
#include "ui/home/GetStartedSection.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/common/Card.h"
#include "ui/common/Localization.h"
#include "ui/common/Owned.h"
#include "ui/common/SymbolIcons.h"
#include "ui/common/ViewKitStyle.h"

namespace dictova {

namespace {

QPushButton* nextStepButton(QWidget* parent, Symbol symbol) {
    auto* button = makeOwned<QPushButton>(parent);
    button->setFont(ViewKitStyle::captionFont());
    button->setIcon(SymbolIcons::icon(symbol));
    button->setIconSize(QSize(12, 12));
    return button;
}

}  // namespace

// The callback has to be callable, since the click handlers use it without a test.
GetStartedSection::GetStartedSection(Send send, QWidget* parent)
    : QWidget(parent), send_(std::move(send)) {
    auto* layout = headedColumn(this, "checkmark.circle"_symbol, header_);

    checklist_ = makeOwned<Card>(this);
    // The card gives up its own margins so that a row's hover tint reaches the card's edges; each
    // row brings its own padding.
    checklist_->content()->setContentsMargins(0, 0, 0, 0);
    checklist_->content()->setSpacing(0);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        // Dividers go only between rows, so four rows get three.
        if (i > 0) {
            auto* divider = makeOwned<QFrame>(checklist_);
            divider->setFrameShape(QFrame::HLine);
            divider->setFrameShadow(QFrame::Plain);
            divider->setStyleSheet("color: palette(mid);");
            auto* indent = makeOwned<QHBoxLayout>();
            indent->setContentsMargins(36, 0, 0, 0);
            indent->addWidget(divider);
            checklist_->content()->addLayout(indent);
        }
        rows_[i] = makeOwned<ChecklistRow>(checklist_);
        checklist_->content()->addWidget(rows_[i]);
        // The index is captured, not the item, so a click follows the model rendered last. A row
        // with no item behind it sends nothing.
        connect(rows_[i], &ChecklistRow::clicked, this, [this, i] {
            if (i < shown_.items.size()) {
                send_(navigationAction(shown_.items[i].navigation));
            }
        });
    }
    layout->addWidget(checklist_);

    allSet_ = makeOwned<Card>(Card::Style::borderedTinted, ViewKitStyle::green(), this);
    allSet_->content()->setContentsMargins(12, 12, 12, 12);
    auto* allSetRow = makeOwned<QHBoxLayout>();
    allSetRow->setSpacing(8);
    auto* seal = makeOwned<QLabel>(allSet_);
    HomeStyle::setSymbol(seal, "checkmark.seal.fill"_symbol, 22, ViewKitStyle::green());
    auto* texts = makeOwned<QVBoxLayout>();
    texts->setSpacing(2);
    allSetTitle_ = makeOwned<QLabel>(allSet_);
    QFont titleFont = HomeStyle::calloutFont();
    titleFont.setWeight(QFont::Medium);
    allSetTitle_->setFont(titleFont);
    allSetText_ = makeOwned<QLabel>(allSet_);
    ViewKitStyle::makeCaption(allSetText_);
    texts->addWidget(allSetTitle_);
    texts->addWidget(allSetText_);
    allSetRow->addWidget(seal);
    allSetRow->addLayout(texts, 1);
    allSet_->content()->addLayout(allSetRow);
    layout->addWidget(allSet_);

    // One parent for the title and both buttons, so that render() shows or hides them with a
    // single call.
    nextSteps_ = makeOwned<QWidget>(this);
    auto* nextLayout = makeOwned<QVBoxLayout>(nextSteps_);
    nextLayout->setContentsMargins(0, 0, 0, 0);
    nextLayout->setSpacing(4);
    nextStepsTitle_ = makeOwned<QLabel>(nextSteps_);
    QFont nextFont = ViewKitStyle::captionFont();
    nextFont.setWeight(QFont::Medium);
    nextStepsTitle_->setFont(nextFont);
    ViewKitStyle::setTextColour(nextStepsTitle_, ViewKitStyle::secondaryText());
    auto* buttons = makeOwned<QHBoxLayout>();
    buttons->setSpacing(8);
    customizeStyle_ = nextStepButton(nextSteps_, "textformat"_symbol);
    enableAIEnhance_ = nextStepButton(nextSteps_, "sparkles"_symbol);
    buttons->addWidget(customizeStyle_);
    buttons->addWidget(enableAIEnhance_);
    buttons->addStretch(1);
    nextLayout->addWidget(nextStepsTitle_);
    nextLayout->addLayout(buttons);
    layout->addWidget(nextSteps_);
    connect(customizeStyle_, &QPushButton::clicked, this,
            [this] { send_(HomeFeature::NavigateToStyle{}); });
    // The press only leads to the settings; it does not switch the feature on by itself.
    connect(enableAIEnhance_, &QPushButton::clicked, this,
            [this] { send_(HomeFeature::NavigateToSettings{}); });
}

// Texts are looked up on each call, so rendering the same model again after a language change
// renews them.
void GetStartedSection::render(const GetStartedViewModel& model) {
    shown_ = model;
    header_->setText(localized("Get Started"));
    checklist_->setVisible(!model.isSetupComplete);
    // Stops at the shorter of the two lists: with three items, the fourth row keeps what it had.
    // The rows are filled even while the checklist is hidden, so they are up to date if setup
    // becomes incomplete again.
    for (std::size_t i = 0; i < rows_.size() && i < model.items.size(); ++i) {
        rows_[i]->render(model.items[i].done, localized(model.items[i].title));
    }
    allSet_->setVisible(model.isSetupComplete);
    allSetTitle_->setText(localized("All set!"));
    allSetText_->setText(localized("Your app is fully configured and ready to use."));
    nextSteps_->setVisible(model.isSetupComplete);
    nextStepsTitle_->setText(localized("Next steps"));
    customizeStyle_->setText(localized("Customize style prompts"));
    enableAIEnhance_->setText(localized("Enable AI Enhance"));
    // This flag counts only within the next steps: while setup is incomplete, the hidden parent
    // keeps the button out of sight whatever its value.
    enableAIEnhance_->setVisible(model.offersEnableAIEnhance);
}

// Asks isHidden() rather than isVisible(), which would be false for both cards while the window
// itself is not on screen. The answer thus reflects what render() chose.
bool GetStartedSection::showsChecklist() const {
    return !checklist_->isHidden();
}

bool GetStartedSection::showsAllSet() const {
    return !allSet_->isHidden();
}

}  // namespace dictova
