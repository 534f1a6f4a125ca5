// A layout that places its items left to right at their preferred sizes and starts a new row
// when the next item would not fit; an item wider than the width gets a row of its own.
#pragma once

#include <QLayout>
#include <QSize>

#include <optional>
#include <vector>

namespace dictova {

class FlowLayout : public QLayout {
  public:
    // The rows for items of `sizes` within `width` (none: unbounded), as item indexes, and the
    // height they take. The width reported is `width`, or 0 when it is unbounded.
    struct Arrangement {
        std::vector<std::vector<int>> rows;
        QSize size;
    };
    static Arrangement arrange(const std::vector<QSize>& sizes, std::optional<int> width,
                               int spacing);

    explicit FlowLayout(QWidget* parent = nullptr, int spacing = 8);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override { return {}; }

  private:
    std::vector<QSize> itemSizes() const;

    std::vector<QLayoutItem*> items_;
    int gap_;
};

}  // namespace dictova
