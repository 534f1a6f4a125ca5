// How much of a label's text its widget really shows: the rows of ink in the label as drawn,
// against the same text drawn with room all round. Marks above and below letters that a
// label cuts off make the first count smaller.
#pragma once

#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPainter>

#include <utility>

namespace dictova::testing {

// The rows of `image` where some pixel differs from `background`.
inline int inkRows(const QImage& image, QRgb background) {
    int rows = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != background) {
                ++rows;
                break;
            }
        }
    }
    return rows;
}

// {rows of ink the label shows, rows of ink its text needs}; the label must be laid out.
inline std::pair<int, int> inkShownAndNeeded(QLabel& label) {
    const QImage shown = label.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb background = shown.pixel(shown.width() - 1, shown.height() - 1);
    const QFontMetrics metrics(label.font());
    QImage free(metrics.horizontalAdvance(label.text()) + 8, 4 * metrics.height(),
                QImage::Format_RGB32);
    free.fill(background);
    QPainter painter(&free);
    painter.setFont(label.font());
    painter.setPen(label.palette().color(label.foregroundRole()));
    painter.drawText(QPoint(4, 2 * metrics.height()), label.text());
    painter.end();
    return {inkRows(shown, background), inkRows(free, background)};
}

}  // namespace dictova::testing
