// Parts side by side while the row's width holds them all at their natural widths, else one
// above the other (a title above its control, two cards in a column). The row asks no more
// width than its widest part needs stacked, so a long translation never widens the page.
#pragma once

#include <QWidget>

#include <functional>

class QBoxLayout;

namespace dictova {

class StackingRow : public QWidget {
  public:
    explicit StackingRow(QWidget* parent = nullptr);

    // Adds a part; the row owns it. `stretch` applies side by side.
    void addPart(QWidget* part, int stretch = 0);
    void setSpacing(int spacing);
    int spacing() const;
    bool isStacked() const { return stacked_; }

    // The width the parts need side by side; by default the sum of their natural widths and
    // the spacing between them.
    std::function<int()> sideBySideWidth;

    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    int defaultSideBySideWidth() const;
    void arrange(int width);

    QBoxLayout* layout_;
    bool stacked_ = false;
};

}  // namespace dictova
