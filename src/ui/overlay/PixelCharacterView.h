// Draws the capsule's animal: one frame of its sprite sheet, scaled up without smoothing, and
// moves through the frames of its current animation on a timer.
#pragma once

#include <QTimer>
#include <QWidget>

#include <optional>

#include "ui/overlay/PixelCharacter.h"

class QPainter;

namespace dictova {

class PixelCharacterView : public QWidget {
  public:
    static constexpr int frameSize = 16;
    static constexpr int frameCount = 7;

    explicit PixelCharacterView(QWidget* parent = nullptr);

    void setCharacter(std::optional<PixelCharacter> character);
    // Restarts the frames only when the animation changes.
    void setAnimation(CharacterAnimation animation);
    CharacterAnimation animation() const { return animation_; }
    int currentFrame() const { return currentFrame_; }
    bool isTimerRunning() const { return timer_.isActive(); }
    // The next frame of a moving animation (what the timer calls).
    void advanceFrame();

    // Draws `frame` of the character's sheet into `target`; nothing when the sheet is missing or
    // cannot hold the frame.
    static void drawFrame(QPainter& painter, const QRect& target, PixelCharacter character,
                          int frame, int frameCount = PixelCharacterView::frameCount);
    // Sheets found are kept for the life of the process; a missing one is looked up again.
    static void clearSheetCacheForTesting();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void start();

    std::optional<PixelCharacter> character_;
    CharacterAnimation animation_ = CharacterAnimation::idle;
    FrameSequence sequence_ = frameSequence(CharacterAnimation::idle);
    long tick_ = 0;
    int currentFrame_ = 0;
    QTimer timer_;
};

}  // namespace dictova
