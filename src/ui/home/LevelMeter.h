// The trial recording's input level as a row of 20 small bars lit from the left.
#pragma once

#include <QWidget>

namespace dictova {

class LevelMeter : public QWidget {
  public:
    explicit LevelMeter(QWidget* parent = nullptr);

    void setLitBars(int count);
    int litBars() const { return litBars_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr int barWidth = 4;
    static constexpr int barHeight = 16;
    static constexpr int barSpacing = 2;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int litBars_ = 0;
};

}  // namespace dictova
