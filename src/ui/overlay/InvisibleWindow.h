// The window the recording overlay is drawn in: a capsule-sized, frameless, always-on-top
// window at the top centre of the screen under the pointer. It never takes the keyboard focus
// and lets every click through (an empty input shape), so the application the text goes to
// keeps working under it.
#pragma once

#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <optional>

#include "ui/overlay/OverlayInput.h"
#include "ui/overlay/PixelCharacter.h"

namespace dictova {

class NotchCapsuleView;

class InvisibleWindow : public QWidget {
  public:
    // Without a character one of the four is drawn at random and kept for the window's life.
    // Without a reduce-motion choice the window follows the desktop's (ReduceMotion).
    explicit InvisibleWindow(std::optional<PixelCharacter> character = std::nullopt,
                             std::optional<bool> reduceMotion = std::nullopt);
    ~InvisibleWindow() override;

    // The dictation state changed: derive the stage and show, move or hide the capsule.
    void setInput(const OverlayInput& input);
    void setReduceMotion(bool reduceMotion);

    PixelCharacter character() const { return character_; }
    bool reducesMotion() const { return reduceMotion_; }
    QScreen* currentScreen() const { return currentScreen_; }
    // The pointer is polled only while the capsule is shown and another screen exists.
    bool followsPointer() const { return pointerTimer_.isActive(); }
    NotchCapsuleView& capsule() { return *capsule_; }

    // Puts the window on the screen under the pointer (screens changed).
    void moveToMouseScreen();
    // The same, but only when the pointer has crossed to another screen.
    void followMouseScreen();

  private:
    void place();
    void applyWidth(double width);
    void followPresentation();
    void watchScreen(QScreen* screen);
    void updatePointerPolling();

    PixelCharacter character_;
    bool reduceMotion_;
    OverlayInput input_;
    StageState shownStage_;
    NotchCapsuleView* capsule_;
    QPointer<QScreen> currentScreen_;
    QTimer pointerTimer_;
    // Idle: the capsule is fading out, or gone. The window goes once the fade has ended.
    bool hidden_ = true;
};

}  // namespace dictova
