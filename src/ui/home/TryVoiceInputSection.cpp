/*
 * Shows the voice trial: a card with one state panel at a time and, below it, the last result or
 * error. The constructor builds every panel and card once, without interface texts; render then
 * only switches visibility and sets texts, symbols and the meter from the model. Clicks do not
 * change the view themselves: apart from copying, they send an action, and the view follows when a
 * new model is rendered. shown_ keeps the last model for the handlers and queries that run between
 * renders.
 */
#include "ui/home/TryVoiceInputSection.h"

#include <QClipboard>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include "ui/common/Card.h"
#include "ui/common/Localization.h"
#include "ui/common/Owned.h"
#include "ui/common/ReduceMotion.h"
#include "ui/common/SymbolIcons.h"
#include "ui/common/ViewKitStyle.h"

namespace dictova {

namespace {

// A range of 0 to 0 puts the bar in Qt's busy mode, with no percentage to report. The width
// follows the height: 8 gives a bar of 48 by 8.
QProgressBar* spinner(QWidget* parent, int height) {
    auto* bar = makeOwned<QProgressBar>(parent);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(height * 6, height);
    return bar;
}

// Returns the widget, not the layout; callers add their content through widget->layout().
QWidget* column(QWidget* parent, int spacing) {
    auto* widget = makeOwned<QWidget>(parent);
    auto* layout = makeOwned<QVBoxLayout>(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->setAlignment(Qt::AlignHCenter);
    return widget;
}

// The text is left to render, so that it follows the interface language.
QLabel* captionLabel(QWidget* parent) {
    auto* label = makeOwned<QLabel>(parent);
    label->setFont(ViewKitStyle::captionFont());
    label->setAlignment(Qt::AlignHCenter);
    ViewKitStyle::setTextColour(label, ViewKitStyle::secondaryText());
    return label;
}

QToolButton* bigSymbolButton(QWidget* parent, Symbol symbol, const QColor& colour) {
    auto* button = makeOwned<QToolButton>(parent);
    button->setAutoRaise(true);
    button->setIcon(SymbolIcons::icon(symbol, colour));
    button->setIconSize(QSize(40, 40));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Without a symbol the name is empty and the button gets text only, as "Try again" does.
QPushButton* smallButton(QWidget* parent, Symbol symbol = {}) {
    auto* button = makeOwned<QPushButton>(parent);
    button->setFont(ViewKitStyle::captionFont());
    if (!symbol.name.empty()) {
        button->setIcon(SymbolIcons::icon(symbol));
        button->setIconSize(QSize(11, 11));
    }
    return button;
}

}  // namespace

// render has to run once before the section is of use, since it sets the texts and hides the
// panels that do not apply. HomePage does so at the end of building its column.
TryVoiceInputSection::TryVoiceInputSection(Send send, QWidget* parent)
    : QWidget(parent), send_(std::move(send)) {
    auto* layout = headedColumn(this, "waveform"_symbol, header_);

    auto* body = makeOwned<QVBoxLayout>();
    body->setSpacing(16);
    layout->addLayout(body);

    // The state area: one panel at a time inside one card.
    stateCard_ = makeOwned<Card>(this);
    body->addWidget(stateCard_);

    // One panel serves both the missing model and the missing microphone permission; render swaps
    // its symbol, message and button text.
    notice_ = column(stateCard_, 12);
    noticeSymbol_ = makeOwned<QLabel>(notice_);
    noticeMessage_ = makeOwned<QLabel>(notice_);
    noticeMessage_->setFont(HomeStyle::calloutFont());
    noticeMessage_->setAlignment(Qt::AlignHCenter);
    ViewKitStyle::setTextColour(noticeMessage_, ViewKitStyle::secondaryText());
    noticeButton_ = makeOwned<QPushButton>(notice_);
    notice_->layout()->addWidget(noticeSymbol_);
    notice_->layout()->setAlignment(noticeSymbol_, Qt::AlignHCenter);
    notice_->layout()->addWidget(noticeMessage_);
    notice_->layout()->addWidget(noticeButton_);
    notice_->layout()->setAlignment(noticeButton_, Qt::AlignHCenter);
    connect(noticeButton_, &QPushButton::clicked, this, [this] {
        // The panel is read at the moment of the click, so one connection serves both notices.
        // Both branches are wrapped in Action because the conditional needs one common type.
        send_(shown_.panel == TryVoiceInputPanel::modelMissing
                  ? HomeFeature::Action(HomeFeature::NavigateToModelDownload{})
                  : HomeFeature::Action(HomeFeature::NavigateToSettings{}));
    });

    hotkeyPanel_ = makeOwned<QWidget>(stateCard_);
    auto* hotkeyRow = makeOwned<QHBoxLayout>(hotkeyPanel_);
    hotkeyRow->setContentsMargins(0, 0, 0, 0);
    hotkeyRow->setSpacing(8);
    hotkeyText_ = makeOwned<QLabel>(hotkeyPanel_);
    ViewKitStyle::setTextColour(hotkeyText_, ViewKitStyle::secondaryText());
    // The stretches on both sides keep the spinner and text centred together.
    hotkeyRow->addStretch(1);
    hotkeyRow->addWidget(spinner(hotkeyPanel_, 8));
    hotkeyRow->addWidget(hotkeyText_);
    hotkeyRow->addStretch(1);

    recordingPanel_ = column(stateCard_, 12);
    // The meter and its caption sit in a column of their own, 8 apart, while the stop button keeps
    // 12 from the pair.
    auto* meterColumn = column(recordingPanel_, 8);
    meter_ = makeOwned<LevelMeter>(meterColumn);
    tapToStop_ = captionLabel(meterColumn);
    meterColumn->layout()->addWidget(meter_);
    meterColumn->layout()->setAlignment(meter_, Qt::AlignHCenter);
    meterColumn->layout()->addWidget(tapToStop_);
    stopButton_ = bigSymbolButton(recordingPanel_, "stop.circle.fill"_symbol, ViewKitStyle::red());
    // The stop symbol pulses while the recording runs.
    auto* opacity = makeOwned<QGraphicsOpacityEffect>(stopButton_);
    // The button takes ownership of the effect. The animation below changes the effect's opacity
    // and leaves the icon itself alone.
    stopButton_->setGraphicsEffect(opacity);
    pulse_ = makeOwned<QPropertyAnimation>(opacity, "opacity", stopButton_);
    pulse_->setDuration(1000);
    // One cycle fades from full strength to 0.45 at half a second and back. Equal first and last
    // values let the loop repeat without a jump.
    pulse_->setKeyValueAt(0, 1.0);
    pulse_->setKeyValueAt(0.5, 0.45);
    pulse_->setKeyValueAt(1, 1.0);
    // A loop count of -1 repeats until stop() is called, which render does when the panel changes.
    pulse_->setLoopCount(-1);
    recordingPanel_->layout()->addWidget(meterColumn);
    recordingPanel_->layout()->addWidget(stopButton_);
    recordingPanel_->layout()->setAlignment(stopButton_, Qt::AlignHCenter);
    // Only asks for the stop; the recording panel stays until a model with another panel is
    // rendered.
    connect(stopButton_, &QToolButton::clicked, this,
            [this] { send_(HomeFeature::TryStopRecording{}); });

    transcribingPanel_ = column(stateCard_, 8);
    transcribingPanel_->layout()->setContentsMargins(16, 16, 16, 16);
    auto* transcribingSpinner = spinner(transcribingPanel_, 12);
    transcribingText_ = captionLabel(transcribingPanel_);
    transcribingPanel_->layout()->addWidget(transcribingSpinner);
    transcribingPanel_->layout()->setAlignment(transcribingSpinner, Qt::AlignHCenter);
    transcribingPanel_->layout()->addWidget(transcribingText_);

    idlePanel_ = column(stateCard_, 8);
    microphoneButton_ =
        bigSymbolButton(idlePanel_, "mic.circle.fill"_symbol, ViewKitStyle::accent());
    idleText_ = captionLabel(idlePanel_);
    idlePanel_->layout()->addWidget(microphoneButton_);
    idlePanel_->layout()->setAlignment(microphoneButton_, Qt::AlignHCenter);
    idlePanel_->layout()->addWidget(idleText_);
    connect(microphoneButton_, &QToolButton::clicked, this,
            [this] { send_(HomeFeature::TryStartRecording{}); });

    // All five share the card's content layout. A hidden widget takes no room there, so the card
    // fits whichever panel render shows.
    for (QWidget* panel :
         {notice_, hotkeyPanel_, recordingPanel_, transcribingPanel_, idlePanel_}) {
        stateCard_->content()->addWidget(panel);
    }

    // The last trial's text.
    resultCard_ = makeOwned<Card>(Card::Style::borderedTinted, ViewKitStyle::accent(), this);
    resultCard_->content()->setContentsMargins(12, 12, 12, 12);
    resultCard_->content()->setSpacing(8);
    auto* resultHeader = makeOwned<QHBoxLayout>();
    resultTitle_ = makeOwned<QLabel>(resultCard_);
    // A copy of the caption font, so the heavier weight stays with this title.
    QFont titleFont = ViewKitStyle::captionFont();
    titleFont.setWeight(QFont::Medium);
    resultTitle_->setFont(titleFont);
    ViewKitStyle::setTextColour(resultTitle_, ViewKitStyle::secondaryText());
    copyButton_ = smallButton(resultCard_, "doc.on.doc"_symbol);
    clearButton_ = smallButton(resultCard_, "xmark"_symbol);
    resultHeader->addWidget(resultTitle_);
    resultHeader->addStretch(1);
    resultHeader->addWidget(copyButton_);
    resultHeader->addWidget(clearButton_);
    resultText_ = makeOwned<QLabel>(resultCard_);
    resultText_->setFont(HomeStyle::bodyFont());
    resultText_->setWordWrap(true);
    // A label otherwise guesses the format, and a transcript that looks like markup would be drawn
    // as rich text instead of word for word.
    resultText_->setTextFormat(Qt::PlainText);
    resultText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    resultCard_->content()->addLayout(resultHeader);
    resultCard_->content()->addWidget(resultText_);
    body->addWidget(resultCard_);
    // Copying needs nothing from the feature and is done here; clearing changes the feature's
    // state and goes out as an action.
    connect(copyButton_, &QPushButton::clicked, this, [this] { copyResult(); });
    connect(clearButton_, &QPushButton::clicked, this, [this] { send_(HomeFeature::TryClear{}); });

    // Or its failure.
    errorCard_ = makeOwned<Card>(Card::Style::tinted, ViewKitStyle::orange(), this);
    errorCard_->content()->setContentsMargins(12, 12, 12, 12);
    auto* errorRow = makeOwned<QHBoxLayout>();
    errorRow->setSpacing(8);
    auto* errorSymbol = makeOwned<QLabel>(errorCard_);
    HomeStyle::setSymbol(errorSymbol, "exclamationmark.triangle"_symbol, 16,
                         ViewKitStyle::orange());
    errorText_ = makeOwned<QLabel>(errorCard_);
    errorText_->setFont(HomeStyle::calloutFont());
    errorText_->setWordWrap(true);
    // Plain for the same reason as the transcript: an error's text may hold characters that look
    // like markup.
    errorText_->setTextFormat(Qt::PlainText);
    ViewKitStyle::setTextColour(errorText_, ViewKitStyle::secondaryText());
    tryAgainButton_ = smallButton(errorCard_);
    errorRow->addWidget(errorSymbol);
    // The stretch factor gives the message all spare width, which pushes the button to the right
    // edge and lets long text wrap.
    errorRow->addWidget(errorText_, 1);
    errorRow->addWidget(tryAgainButton_);
    errorCard_->content()->addLayout(errorRow);
    body->addWidget(errorCard_);
    // Sends the same action as Clear and does not start a recording; the user starts the next one
    // from the idle panel.
    connect(tryAgainButton_, &QPushButton::clicked, this,
            [this] { send_(HomeFeature::TryClear{}); });
}

// Sets every visible text on each call, not just what differs from the last model, because
// HomePage calls it with an unchanged model after a language change.
void TryVoiceInputSection::render(const TryVoiceInputViewModel& model) {
    // Stored first, as the notice button, copyResult and showsPanel answer from it.
    shown_ = model;
    header_->setText(localized("Try Voice Input"));

    const auto panel = model.panel;
    const bool isNotice = panel == TryVoiceInputPanel::modelMissing ||
                          panel == TryVoiceInputPanel::microphoneNotAllowed;
    notice_->setVisible(isNotice);
    // The two notices set their own content; for any other panel the hidden notice keeps what it
    // had.
    if (panel == TryVoiceInputPanel::modelMissing) {
        HomeStyle::setSymbol(noticeSymbol_, "arrow.down.circle"_symbol, 28,
                             ViewKitStyle::secondaryText());
        noticeMessage_->setText(localized("Download a model first"));
        noticeButton_->setText(localized("Go to Settings"));
    } else if (panel == TryVoiceInputPanel::microphoneNotAllowed) {
        HomeStyle::setSymbol(noticeSymbol_, "mic.slash"_symbol, 28, ViewKitStyle::secondaryText());
        noticeMessage_->setText(localized("Microphone permission required"));
        noticeButton_->setText(localized("Grant Access"));
    }
    hotkeyPanel_->setVisible(panel == TryVoiceInputPanel::hotkeyRecording);
    hotkeyText_->setText(localized("Recording in progress..."));
    recordingPanel_->setVisible(panel == TryVoiceInputPanel::recording);
    // Comes after the panel's visibility is set, because the meter eases only while visible. When
    // a recording ends, the panel is hidden already and the count of 0 applies at once, so the
    // next recording starts dark.
    meter_->setLitBars(model.litBars);
    tapToStop_->setText(localized("Tap to stop"));
    // Under reduced motion the stop symbol holds still at full strength.
    if (panel == TryVoiceInputPanel::recording && !ReduceMotion::isOn()) {
        // Level changes bring many renders during one recording; a pulse already running is left
        // to go on with its cycle.
        if (pulse_->state() != QAbstractAnimation::Running) {
            pulse_->start();
        }
    } else {
        pulse_->stop();
        // Stopping alone would leave the symbol at whatever opacity the pulse had reached; time 0
        // puts it back to 1.0.
        pulse_->setCurrentTime(0);
    }
    transcribingPanel_->setVisible(panel == TryVoiceInputPanel::transcribing);
    transcribingText_->setText(localized("Transcribing..."));
    idlePanel_->setVisible(panel == TryVoiceInputPanel::idle);
    idleText_->setText(localized("Tap to try voice input"));

    // The card kinds exclude each other, so at most one of these shows; with none, both are
    // hidden.
    resultCard_->setVisible(model.card == TryVoiceInputCard::result);
    errorCard_->setVisible(model.card == TryVoiceInputCard::error);
    resultTitle_->setText(localized("Result"));
    copyButton_->setText(localized("Copy"));
    clearButton_->setText(localized("Clear"));
    tryAgainButton_->setText(localized("Try again"));
    // The transcript is shown as it is, never looked up: words the user said may be keys. A
    // failure of ours ("No speech detected") is an interface text; another is shown as it is.
    const QString text = QString::fromStdString(model.cardText);
    // The label of the card that does not apply is emptied, so no old transcript or error stays
    // behind in a hidden card.
    resultText_->setText(model.card == TryVoiceInputCard::result ? text : QString());
    errorText_->setText(model.card == TryVoiceInputCard::error ? localized(text) : QString());
}

void TryVoiceInputSection::copyResult() const {
    // Without a result, cardText is empty or holds an error, and neither should replace what the
    // user has on the clipboard.
    if (shown_.card != TryVoiceInputCard::result) {
        return;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    // Takes the text from the model, not the label, so the user gets the transcript exactly as the
    // feature delivered it.
    clipboard->setText(QString::fromStdString(shown_.cardText));
}

// Asks isHidden, which reports what render set for the panel itself. isVisible would also be false
// whenever the window or a parent is not on screen.
bool TryVoiceInputSection::showsPanel(TryVoiceInputPanel panel) const {
    switch (panel) {
        case TryVoiceInputPanel::modelMissing:
        case TryVoiceInputPanel::microphoneNotAllowed:
            // Two panels share the notice widget, so its visibility alone cannot tell which one is
            // meant.
            return !notice_->isHidden() && shown_.panel == panel;
        case TryVoiceInputPanel::hotkeyRecording:
            return !hotkeyPanel_->isHidden();
        case TryVoiceInputPanel::recording:
            return !recordingPanel_->isHidden();
        case TryVoiceInputPanel::transcribing:
            return !transcribingPanel_->isHidden();
        case TryVoiceInputPanel::idle:
            return !idlePanel_->isHidden();
    }
    // Every enumerator returns above; this answers for a value outside the enum and gives every
    // path a result.
    return false;
}

// Like showsPanel, this holds even while the page itself is not on screen.
bool TryVoiceInputSection::showsResultCard() const {
    return !resultCard_->isHidden();
}

bool TryVoiceInputSection::showsErrorCard() const {
    return !errorCard_->isHidden();
}

}  // namespace dictova
