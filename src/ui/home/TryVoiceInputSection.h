// The Home tab's trial dictation: a card that checks the model, the microphone permission and a
// running hotkey dictation before it offers the microphone button, then shows the level while
// recording, a spinner while transcribing, and the trial's text or failure below.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

#include <functional>

#include "features/home/HomeFeature.h"
#include "ui/home/HomePresenter.h"
#include "ui/home/HomeStyle.h"
#include "ui/home/LevelMeter.h"

class QPropertyAnimation;

namespace dictova {

class Card;

class TryVoiceInputSection : public QWidget {
  public:
    using Send = std::function<void(HomeFeature::Action)>;

    explicit TryVoiceInputSection(Send send, QWidget* parent = nullptr);
    void render(const TryVoiceInputViewModel& model);

    // The controls, for tests and screenshots.
    QPushButton* noticeButton() const { return noticeButton_; }
    QToolButton* microphoneButton() const { return microphoneButton_; }
    QToolButton* stopButton() const { return stopButton_; }
    QPushButton* copyButton() const { return copyButton_; }
    QPushButton* clearButton() const { return clearButton_; }
    QPushButton* tryAgainButton() const { return tryAgainButton_; }
    const LevelMeter* levelMeter() const { return meter_; }
    QString noticeText() const { return noticeMessage_->text(); }
    QString resultText() const { return resultText_->text(); }
    QString errorText() const { return errorText_->text(); }
    bool showsPanel(TryVoiceInputPanel panel) const;
    bool showsResultCard() const;
    bool showsErrorCard() const;

  private:
    void copyResult() const;

    Send send_;
    TryVoiceInputViewModel shown_;
    SectionHeader* header_;
    Card* stateCard_;
    QWidget* notice_;
    QLabel* noticeSymbol_;
    QLabel* noticeMessage_;
    QPushButton* noticeButton_;
    QWidget* hotkeyPanel_;
    QLabel* hotkeyText_;
    QWidget* recordingPanel_;
    LevelMeter* meter_;
    QLabel* tapToStop_;
    QToolButton* stopButton_;
    QPropertyAnimation* pulse_;
    QWidget* transcribingPanel_;
    QLabel* transcribingText_;
    QToolButton* microphoneButton_;
    QLabel* idleText_;
    QWidget* idlePanel_;
    Card* resultCard_;
    QLabel* resultTitle_;
    QPushButton* copyButton_;
    QPushButton* clearButton_;
    QLabel* resultText_;
    Card* errorCard_;
    QLabel* errorText_;
    QPushButton* tryAgainButton_;
};

}  // namespace dictova
