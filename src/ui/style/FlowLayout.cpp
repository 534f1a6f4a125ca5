/*
 * Packs items into rows and reports the height they need. The row breaks are decided in arrange
 * alone, from plain sizes; the height queries and setGeometry all go through it, so the reported
 * height matches the rows that are placed. Items belong to the layout from addItem until takeAt
 * hands them out.
 */
#include "ui/style/FlowLayout.h"

#include <QWidget>

#include <algorithm>

namespace dictova {

FlowLayout::Arrangement FlowLayout::arrange(const std::vector<QSize>& sizes,
                                            std::optional<int> width, int spacing) {
    Arrangement result;
    result.rows.emplace_back();
    long x = 0;
    for (int i = 0; i < static_cast<int>(sizes.size()); ++i) {
        const int w = sizes[static_cast<std::size_t>(i)].width();
        // With width 120, spacing 8 and items 50, 60 and 40 wide, the second ends at 118 and fits;
        // the third would end at 166 and starts a row. The check for an empty row keeps an item
        // that is too wide from leaving a blank row before it.
        if (width && x + w > *width && !result.rows.back().empty()) {
            result.rows.emplace_back();
            x = 0;
        }
        result.rows.back().push_back(i);
        x += w + spacing;
    }
    int height = 0;
    int filled = 0;
    for (const auto& row : result.rows) {
        // The first row exists even without items; skipping it gives an empty layout height 0.
        if (row.empty()) {
            continue;
        }
        int rowHeight = 0;
        for (const int index : row) {
            rowHeight = std::max(rowHeight, sizes[static_cast<std::size_t>(index)].height());
        }
        height += rowHeight;
        ++filled;
    }
    if (filled > 1) {
        height += spacing * (filled - 1);
    }
    result.size = QSize(width.value_or(0), height);
    return result;
}

FlowLayout::FlowLayout(QWidget* parent, int spacing) : QLayout(parent), gap_(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    for (QLayoutItem* item : items_) {
        // QLayout does not delete the items of a subclass, so each one is deleted here.
        std::unique_ptr<QLayoutItem> owned(item);
    }
}

void FlowLayout::addItem(QLayoutItem* item) {
    items_.push_back(item);
}

int FlowLayout::count() const {
    return static_cast<int>(items_.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)] : nullptr;
}

// The caller owns the returned item. An index out of range gives null, which is how Qt's own loops
// over a layout find the end.
QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= count()) {
        return nullptr;
    }
    QLayoutItem* item = items_[static_cast<std::size_t>(index)];
    items_.erase(items_.begin() + index);
    return item;
}

std::vector<QSize> FlowLayout::itemSizes() const {
    std::vector<QSize> sizes;
    for (QLayoutItem* item : items_) {
        sizes.push_back(item->sizeHint());
    }
    return sizes;
}

QSize FlowLayout::sizeHint() const {
    // One row holding everything: the width Qt should aim for.
    const auto sizes = itemSizes();
    int width = 0;
    for (const QSize& size : sizes) {
        width += size.width() + gap_;
    }
    // Drops the gap counted after the last item: 50 and 60 with gap 8 give 118. Without items the
    // result would be negative, hence the 0.
    return {std::max(0, width - gap_), arrange(sizes, std::nullopt, gap_).size.height()};
}

QSize FlowLayout::minimumSize() const {
    int width = 0;
    for (const QSize& size : itemSizes()) {
        width = std::max(width, size.width());
    }
    // The widest item sets the minimum up to 120; beyond that the layout may become narrower than
    // the item.
    return {std::min(width, 120), heightForWidth(std::min(width, 120))};
}

int FlowLayout::heightForWidth(int width) const {
    return arrange(itemSizes(), width, gap_).size.height();
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const auto sizes = itemSizes();
    const auto arrangement = arrange(sizes, rect.width(), gap_);
    int y = rect.y();
    for (const auto& row : arrangement.rows) {
        int x = rect.x();
        int rowHeight = 0;
        for (const int index : row) {
            const QSize size = sizes[static_cast<std::size_t>(index)];
            // Items keep their preferred size and align to the top of their row.
            items_[static_cast<std::size_t>(index)]->setGeometry(QRect(QPoint(x, y), size));
            x += size.width() + gap_;
            rowHeight = std::max(rowHeight, size.height());
        }
        y += rowHeight + gap_;
    }
}

}  // namespace dictova
