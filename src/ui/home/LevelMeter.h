// The trial recording's input level as a row of 20 small bars lit from the left. A change of
// the level eases the bars' colours over 0.1 s.
#pragma once

#include <QTimer>
#include <QWidget>

#include <array>
#include <chrono>

#include "ui/common/EaseOut.h"

namespace dictova {

class LevelMeter : public QWidget {
  public:
    explicit LevelMeter(QWidget* parent = nullptr);

    void setLitBars(int count);
    int litBars() const { return litBars_; }
    // How lit bar `index` is drawn now, 0 (unlit) to 1 (lit).
    double barLight(int index) const;
    // Moves the change on by `seconds`; the frame timer calls it with the time that passed.
    void advance(double seconds);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr int barWidth = 4;
    static constexpr int barHeight = 16;
    static constexpr int barSpacing = 2;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    static constexpr int bars = 20;

    int litBars_ = 0;
    // The light of each bar when the change began, and the change's progress.
    std::array<double, bars> lightFrom_{};
    EaseOut change_{0.1};
    QTimer frames_;
    std::chrono::steady_clock::time_point lastFrame_;
};

}  // namespace dictova
