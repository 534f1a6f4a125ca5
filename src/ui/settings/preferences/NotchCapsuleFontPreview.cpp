/*
 * Draws a sample caption in a dark capsule with a green dot, and eases from one font size to the
 * next. setFontSize keeps the requested number in fontSize_, while shownFontSize_ is the size on
 * screen that animation_ moves. The size hints, the shortened text and the painting use
 * shownFontSize_, so they stay in step during the animation.
 */
#include "ui/settings/preferences/NotchCapsuleFontPreview.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "ui/common/ViewKitStyle.h"

namespace dictova {

namespace {
constexpr double dotSize = 6;
constexpr double spacing = 6;
constexpr double horizontalInset = 10;
constexpr double verticalInset = 6;
}  // namespace

double notchCaptionDisplaySize(double stored) {
    // std::clamp would hand NaN back unchanged, and captionFont could not round it to a usable
    // pixel size.
    if (!std::isfinite(stored)) {
        return 13.0;
    }
    return std::clamp(stored, double(notchCaptionMinimumSize), double(notchCaptionMaximumSize));
}

NotchCapsuleFontPreview::NotchCapsuleFontPreview(QWidget* parent) : QWidget(parent) {
    // The width may grow, but the height is held to sizeHint(), so a change of font size has to
    // call updateGeometry() to take effect in the layout.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    animation_.setDuration(150);
    animation_.setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(&animation_, &QVariantAnimation::valueChanged, this,
                     [this](const QVariant& value) {
                         shownFontSize_ = value.toDouble();
                         updateGeometry();
                         update();
                     });
}

void NotchCapsuleFontPreview::setFontSize(double fontSize) {
    if (fontSize == fontSize_) {
        return;
    }
    fontSize_ = fontSize;
    animation_.stop();
    // A hidden widget takes the new size at once, so it does not appear with an animation still
    // running.
    if (!isVisible()) {
        shownFontSize_ = notchCaptionDisplaySize(fontSize);
        updateGeometry();
        update();
        return;
    }
    // Starting from the size on screen, not the last requested one, avoids a jump when a new size
    // arrives in mid-animation.
    animation_.setStartValue(shownFontSize_);
    animation_.setEndValue(notchCaptionDisplaySize(fontSize));
    animation_.start();
}

void NotchCapsuleFontPreview::setSampleText(const QString& text) {
    sampleText_ = text;
    update();
}

QFont NotchCapsuleFontPreview::captionFont(double size) const {
    // The overlay's caption: the system font at the chosen size, medium weight.
    QFont font = this->font();
    // setPixelSize needs a whole number above zero. Rounding turns 13.4 into 13 and 13.5 into 14,
    // so the text grows in one pixel steps while animating.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(notchCaptionDisplaySize(size)))));
    font.setWeight(QFont::Medium);
    return font;
}

int NotchCapsuleFontPreview::textWidth() const {
    // The fixed parts add up to 20 + 6 + 6 = 32, so a width of 200 leaves 168 for text; a width
    // below 32 gives 0, not a negative number.
    const double fixed = 2 * horizontalInset + dotSize + spacing;
    return std::max(0, static_cast<int>(width() - fixed));
}

QString NotchCapsuleFontPreview::shownText() const {
    const QFontMetricsF metrics(captionFont(shownFontSize_));
    return metrics.elidedText(sampleText_, Qt::ElideRight, textWidth());
}

QSize NotchCapsuleFontPreview::sizeHint() const {
    const QFontMetricsF metrics(captionFont(shownFontSize_));
    // The taller of text and dot decides: a line height of 16 gives 16 + 12 = 28.
    const double height = std::max(metrics.height(), dotSize) + 2 * verticalInset;
    const double width =
        2 * horizontalInset + dotSize + spacing + metrics.horizontalAdvance(sampleText_);
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

QSize NotchCapsuleFontPreview::minimumSizeHint() const {
    // Leaves no room for text, so a narrow layout can shrink the preview and shownText shortens
    // the sample to fit.
    return {static_cast<int>(2 * horizontalInset + dotSize + spacing), sizeHint().height()};
}

void NotchCapsuleFontPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Half the height as radius makes both ends full half circles.
    const double radius = bounds.height() / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(bounds, radius, radius);
    painter.setClipPath(capsule);
    painter.fillPath(capsule, QColor(0, 0, 0, static_cast<int>(0.8 * 255)));

    const QColor green = ViewKitStyle::green();
    const double centreY = bounds.center().y();
    painter.setPen(Qt::NoPen);
    painter.setBrush(green);
    painter.drawEllipse(QPointF(horizontalInset + dotSize / 2, centreY), dotSize / 2, dotSize / 2);

    QColor textColour(Qt::white);
    textColour.setAlphaF(0.85F);
    painter.setPen(textColour);
    painter.setFont(captionFont(shownFontSize_));
    const QRectF textRect(horizontalInset + dotSize + spacing, 0, textWidth(), height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, shownText());

    // The border is centred on the capsule's edge, so its outer half would be cut off if the clip
    // were still on.
    painter.setClipping(false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(ViewKitStyle::withOpacity(green, 0.3), 1));
    painter.drawPath(capsule);
}

}  // namespace dictova
