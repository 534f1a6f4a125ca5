#include "ui/common/WrappingLabel.h"

#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace dictova {

WrappingLabel::WrappingLabel(QWidget* parent) : QLabel(parent) {
    setWordWrap(true);
}

QSize WrappingLabel::sizeHint() const {
    const QMargins margins = contentsMargins();
    const int extra = margins.left() + margins.right() + 2 * margin() + std::max(indent(), 0);
    int textWidth = 0;
    if (textFormat() == Qt::RichText ||
        (textFormat() == Qt::AutoText && Qt::mightBeRichText(text()))) {
        QTextDocument document;
        document.setDefaultFont(font());
        document.setDocumentMargin(0);
        document.setHtml(text());
        textWidth = static_cast<int>(std::ceil(document.idealWidth()));
    } else {
        // Measured as QLabel lays plain text out, so that the label does not wrap at its own
        // width: a document's ideal width can be a pixel short of it in a bold face.
        textWidth = fontMetrics()
                        .boundingRect(QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX),
                                      Qt::AlignLeft | Qt::TextWordWrap, text())
                        .width();
    }
    // QLabel takes a style sheet's padding off the width it wraps at once more than the
    // margins say; widen to where the text stays on one line (a few pixels at most).
    const int oneLine = heightForWidth(QWIDGETSIZE_MAX);
    int width = textWidth + extra;
    for (const int widest = width + extra + 2; width < widest && heightForWidth(width) > oneLine;) {
        ++width;
    }
    return {width, heightForWidth(width)};
}

}  // namespace dictova
