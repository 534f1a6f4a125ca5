/*
 * Draws the level bars and eases them from one lit count to the next. setLitBars records the light
 * each bar has now and restarts the progress; the frame timer then calls advance until the change
 * settles, and each repaint asks barLight for the blend at that moment. The timer runs only during
 * a change, so a steady level costs no frames.
 */
#include "ui/home/LevelMeter.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "ui/common/ReduceMotion.h"
#include "ui/common/ViewKitStyle.h"
#include "ui/home/HomePresenter.h"

namespace dictova {

LevelMeter::LevelMeter(QWidget* parent) : QWidget(parent) {
    // The arrays are sized by one constant, while painting and the size hint use the other.
    static_assert(bars == levelMeterBarCount);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    frames_.setInterval(16);
    connect(&frames_, &QTimer::timeout, this, [this] {
        const auto now = std::chrono::steady_clock::now();
        // Steps by the time measured, not by the nominal 16 ms, so late frames do not slow the
        // change down.
        advance(std::chrono::duration<double>(now - lastFrame_).count());
        lastFrame_ = now;
    });
}

void LevelMeter::setLitBars(int count) {
    if (count == litBars_) {
        return;
    }
    // A change in the middle of another starts from the colours shown at this moment.
    for (int i = 0; i < bars; ++i) {
        // Must run before litBars_ and the progress change, because barLight reads both.
        lightFrom_[static_cast<std::size_t>(i)] = barLight(i);
    }
    litBars_ = count;
    const bool animate = isVisible() && !ReduceMotion::isOn();
    // Puts the progress back to 0 without easing, then sends it to 1. When the meter is hidden or
    // motion is reduced, that second move is not eased either.
    change_.setTarget(0, false);
    change_.setTarget(1, animate);
    if (animate && !frames_.isActive()) {
        // Without this the first step would count all the time since the last change ended. A
        // timer already running keeps its own time.
        lastFrame_ = std::chrono::steady_clock::now();
        frames_.start();
    }
    update();
}

// Going from 3 to 5 lit bars, at progress 0.5 bars 0 to 2 stay at 1, bars 3 and 4 are at 0.5 and
// the rest at 0.
double LevelMeter::barLight(int index) const {
    const double lit = index < litBars_ ? 1 : 0;
    const double from = lightFrom_[static_cast<std::size_t>(std::clamp(index, 0, bars - 1))];
    return from + (lit - from) * change_.value();
}

void LevelMeter::advance(double seconds) {
    change_.step(seconds);
    if (change_.isSettled()) {
        frames_.stop();
    }
    update();
}

QSize LevelMeter::sizeHint() const {
    // 20 bars of 4 and 19 gaps of 2 make 118 wide, with no gap after the last bar.
    return {levelMeterBarCount * barWidth + (levelMeterBarCount - 1) * barSpacing, barHeight};
}

void LevelMeter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor lit = ViewKitStyle::accent();
    const QColor unlit = ViewKitStyle::withOpacity(ViewKitStyle::secondaryText(), 0.2);
    const int top = (height() - barHeight) / 2;
    for (int i = 0; i < levelMeterBarCount; ++i) {
        QPainterPath bar;
        bar.addRoundedRect(QRectF(i * (barWidth + barSpacing), top, barWidth, barHeight), 1, 1);
        const double light = barLight(i);
        QColor colour;
        // Alpha is blended along with the colour, since the unlit bars are mostly transparent and
        // the lit ones take the accent's own alpha.
        colour.setRgbF(
            static_cast<float>(unlit.redF() + (lit.redF() - unlit.redF()) * light),
            static_cast<float>(unlit.greenF() + (lit.greenF() - unlit.greenF()) * light),
            static_cast<float>(unlit.blueF() + (lit.blueF() - unlit.blueF()) * light),
            static_cast<float>(unlit.alphaF() + (lit.alphaF() - unlit.alphaF()) * light));
        painter.fillPath(bar, colour);
    }
}

}  // namespace dictova
