#include "ui/home/LevelMeter.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/common/ViewKitStyle.h"
#include "ui/home/HomePresenter.h"

namespace dictova {

LevelMeter::LevelMeter(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void LevelMeter::setLitBars(int count) {
    if (count != litBars_) {
        litBars_ = count;
        update();
    }
}

QSize LevelMeter::sizeHint() const {
    return {levelMeterBarCount * barWidth + (levelMeterBarCount - 1) * barSpacing, barHeight};
}

void LevelMeter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor lit = ViewKitStyle::accent();
    const QColor unlit = ViewKitStyle::withOpacity(ViewKitStyle::secondaryText(), 0.2);
    const int top = (height() - barHeight) / 2;
    for (int i = 0; i < levelMeterBarCount; ++i) {
        QPainterPath bar;
        bar.addRoundedRect(QRectF(i * (barWidth + barSpacing), top, barWidth, barHeight), 1, 1);
        painter.fillPath(bar, i < litBars_ ? lit : unlit);
    }
}

}  // namespace dictova
