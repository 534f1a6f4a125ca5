/*
 * Supplies the fonts, the symbol drawing and the heading row that the Home sections build on. A
 * section calls headedColumn once while it is built, keeps the header it gets back and adds its
 * content to the returned layout. The title stays empty until the section calls setText, which it
 * can repeat when the language changes.
 */
#include "ui/home/HomeStyle.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/common/Owned.h"
#include "ui/common/SymbolIcons.h"
#include "ui/common/ViewKitStyle.h"

namespace dictova {

namespace HomeStyle {

QFont calloutFont() {
    return ViewKitStyle::scaledFont(0.95);
}
QFont bodyFont() {
    return ViewKitStyle::scaledFont(1.0);
}
QFont title2Font() {
    return ViewKitStyle::scaledFont(1.6, QFont::DemiBold);
}
QFont title3Font() {
    return ViewKitStyle::scaledFont(1.4);
}

// Fixing the label to the symbol's size keeps the layout from stretching it, and a later call can
// swap both symbol and size.
void setSymbol(QLabel* label, Symbol symbol, int size, const QColor& colour) {
    label->setPixmap(SymbolIcons::icon(symbol, colour).pixmap(size, size));
    label->setFixedSize(size, size);
}

}  // namespace HomeStyle

SectionHeader::SectionHeader(Symbol symbol, QWidget* parent) : QWidget(parent) {
    auto* layout = makeOwned<QHBoxLayout>(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    icon_ = makeOwned<QLabel>(this);
    HomeStyle::setSymbol(icon_, symbol, 16, palette().color(QPalette::WindowText));
    title_ = makeOwned<QLabel>(this);
    title_->setFont(ViewKitStyle::headlineFont());
    layout->addWidget(icon_);
    layout->addWidget(title_);
    layout->addStretch(1);
}

void SectionHeader::setText(const QString& text) {
    title_->setText(text);
}

// `section` must not have a layout yet, as the new one becomes its layout. `header` is an output:
// the caller's pointer is overwritten with the new header.
QVBoxLayout* headedColumn(QWidget* section, Symbol symbol, SectionHeader*& header) {
    auto* layout = makeOwned<QVBoxLayout>(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    header = makeOwned<SectionHeader>(symbol, section);
    layout->addWidget(header);
    return layout;
}

}  // namespace dictova
