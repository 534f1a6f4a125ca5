// A small determinate progress ring: the track in a faint tint, the done part in the tint.
#pragma once

#include <QColor>
#include <QWidget>

namespace dictova {

class CircularProgress : public QWidget {
  public:
    explicit CircularProgress(QWidget* parent = nullptr);

    void setValue(double fraction);  // 0 to 1; anything else is clamped
    double value() const { return value_; }
    void setTint(const QColor& tint);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    double value_ = 0;
    QColor tint_;
};

}  // namespace dictova
