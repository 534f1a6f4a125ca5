#include "ui/common/WrappingLabel.h"

#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace dictova {

WrappingLabel::WrappingLabel(QWidget* parent) : QLabel(parent) {
    setWordWrap(true);
}

QSize WrappingLabel::sizeHint() const {
    QTextDocument document;
    document.setDefaultFont(font());
    document.setDocumentMargin(0);
    if (textFormat() == Qt::RichText ||
        (textFormat() == Qt::AutoText && Qt::mightBeRichText(text()))) {
        document.setHtml(text());
    } else {
        document.setPlainText(text());
    }
    const QMargins margins = contentsMargins();
    const int extra = margins.left() + margins.right() + 2 * margin() + std::max(indent(), 0);
    const int width = static_cast<int>(std::ceil(document.idealWidth())) + extra;
    return {width, heightForWidth(width)};
}

}  // namespace dictova
