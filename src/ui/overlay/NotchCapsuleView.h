// Draws the recording capsule for one stage: status dot, level bars, a line of text and the
// animal on a dark capsule with a coloured border and inner glow, and animates stage changes.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "core/audio/Meter.h"
#include "ui/common/EaseOut.h"
#include "ui/common/Spring.h"
#include "ui/overlay/NotchStage.h"
#include "ui/overlay/PixelCharacter.h"
#include "ui/overlay/TextReveal.h"

namespace dictova {

class PixelCharacterView;

struct CapsuleModel {
    StageState stage;
    Meter meter;
    std::optional<PixelCharacter> character;
    double fontSize = 13;
    bool reduceMotion = false;
    // The width the capsule may take up to half of (the screen's).
    double offeredWidth = 1280;
};

class NotchCapsuleView : public QWidget {
  public:
    explicit NotchCapsuleView(QWidget* parent = nullptr);
    ~NotchCapsuleView() override;

    void setModel(const CapsuleModel& model);
    const CapsuleModel& model() const { return model_; }
    // The capsule's current (animated) width; the window follows it.
    double currentWidth() const { return width_.value(); }
    int shimmerEffect() const { return shimmerEffect_; }
    const PixelCharacterView& characterView() const { return *character_; }
    // The look drawn now, part of the way through a stage change.
    StageAppearance presentedAppearance() const;
    // How far the level bars have come in (1) or gone out (0): they scale from 0.8 and fade.
    double barsPresence() const { return bars_.value(); }
    // How far the live text's last change has eased in, 0 to 1.
    double liveTextProgress() const { return liveText_.value(); }
    // No stage change, width, level, bars or live text still moving.
    bool isPresentationSettled() const;
    // Moves every animation on by `seconds`; the frame timer calls it with the time that
    // passed.
    void advance(double seconds);
    // Jumps every animation to its end: the final look, width and level, the whole text shown.
    void finishAnimations();
    // Called with the new width whenever the animated width moves.
    void setWidthChanged(std::function<void(double)> handler) {
        widthChanged_ = std::move(handler);
    }
    // Called after every step of the animations.
    void setPresentationChanged(std::function<void()> handler) {
        presentationChanged_ = std::move(handler);
    }
    // Off when the window fades as a whole instead (under a compositor).
    void setPaintsOpacity(bool paints) { paintsOpacity_ = paints; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void tick();
    void updateTimers();
    void layoutCharacter();
    QString shownText() const;

    CapsuleModel model_;
    // The new stage's look, and the look a change started from (dot opacity resolved).
    StageAppearance appearance_;
    StageAppearance stageFrom_;
    Spring stage_{0.3, 0.7};  // 0 to 1 through a change of stage
    Spring width_{0.3, 1.0};
    Spring level_{0.15, 0.85};
    Spring bars_{0.25, 1.0};
    EaseOut liveText_{0.15};
    QString liveTextBefore_;
    QString liveTextNow_;
    bool paintsOpacity_ = true;
    TextReveal reveal_;
    QString revealText_;
    std::vector<int> revealBoundaries_;  // character (grapheme) ends, in UTF-16 units
    int shimmerEffect_ = 0;
    std::vector<std::chrono::steady_clock::time_point> shines_;
    std::chrono::steady_clock::time_point lastTick_;
    QTimer frameTimer_;
    QTimer shimmerTimer_;
    PixelCharacterView* character_;
    std::function<void(double)> widthChanged_;
    std::function<void()> presentationChanged_;
};

}  // namespace dictova
