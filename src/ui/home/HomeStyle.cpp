#include "ui/home/HomeStyle.h"

#include <QApplication>
#include <QHBoxLayout>

#include "ui/common/Owned.h"
#include "ui/common/SymbolIcons.h"
#include "ui/common/ViewKitStyle.h"

namespace dictova {

namespace HomeStyle {

namespace {
QFont scaled(double factor, QFont::Weight weight = QFont::Normal) {
    QFont font = QApplication::font();
    const double size = font.pointSizeF() > 0 ? font.pointSizeF() : 10.0;
    font.setPointSizeF(size * factor);
    font.setWeight(weight);
    return font;
}
}  // namespace

QFont calloutFont() {
    return scaled(0.95);
}
QFont bodyFont() {
    return scaled(1.0);
}
QFont title2Font() {
    return scaled(1.6, QFont::DemiBold);
}
QFont title3Font() {
    return scaled(1.4);
}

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

}  // namespace dictova
