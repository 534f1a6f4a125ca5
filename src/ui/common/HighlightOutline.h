// The settings highlight: an accent-coloured rounded outline (radius 8) over a target
// widget, 3 points wide while the highlight flag is true and 0 while it is false. Every change
// of the flag blinks the outline three times (ease-in-out, half a second each, reversing) and
// leaves it at the new width. The outline takes no clicks.
#pragma once

#include <QVariantAnimation>
#include <QWidget>

#include <optional>

#include "ui/common/HighlightTimeline.h"

namespace dictova {

class HighlightOutline : public QWidget {
  public:
    // Lies over `target` and follows its size.
    explicit HighlightOutline(QWidget* target);

    // The first call sets the width at once (a screen that opens highlighted shows the
    // outline without blinking); later changes animate.
    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return highlighted_.value_or(false); }
    double lineWidth() const { return lineWidth_; }
    bool isAnimating() const { return animation_.state() == QAbstractAnimation::Running; }

    static constexpr double cornerRadius = 8.0;
    static constexpr double highlightedWidth = 3.0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void setLineWidth(double width);

    QWidget* target_;
    std::optional<bool> highlighted_;
    double lineWidth_ = 0.0;
    HighlightTimeline timeline_{0.0, 0.0};
    QVariantAnimation animation_;
};

}  // namespace dictova
