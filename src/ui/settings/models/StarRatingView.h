// A rating drawn as a row of small dots, the first `filled` of them solid blue and the rest
// faded gray.
#pragma once

#include <QWidget>

#include <vector>

namespace dictova {

class StarRatingView : public QWidget {
  public:
    StarRatingView(int filled, int max, QWidget* parent = nullptr);

    void setRating(int filled, int max);
    // One entry per dot drawn, true where it is filled.
    static std::vector<bool> dots(int filled, int max);

    QSize sizeHint() const override;

    static constexpr int dotSize = 7;
    static constexpr int spacing = 3;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int filled_;
    int max_;
};

}  // namespace dictova
