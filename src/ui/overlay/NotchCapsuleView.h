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
#include "ui/overlay/NotchStage.h"
#include "ui/overlay/PixelCharacter.h"
#include "ui/overlay/Spring.h"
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
    // Jumps every animation to its end: the final width and level, the whole text shown.
    void finishAnimations();
    // Called with the new width whenever the animated width moves.
    void setWidthChanged(std::function<void(double)> handler) {
        widthChanged_ = std::move(handler);
    }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void tick();
    void updateTimers();
    void layoutCharacter();
    QString shownText() const;

    CapsuleModel model_;
    StageAppearance appearance_;
    Spring width_{0.3, 1.0};
    Spring level_{0.15, 0.85};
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
};

}  // namespace dictova
