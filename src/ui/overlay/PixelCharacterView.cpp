/*
 * Paints one sprite frame at a time and steps through an animation with a timer. A change of
 * animation or a show event goes through start(), which loads the frame list and rewinds it; each
 * timeout then advances the tick and asks for a repaint. Painting fetches the sheet from a cache
 * shared by all views in the process.
 */
#include "ui/overlay/PixelCharacterView.h"

#include <QImage>
#include <QPainter>

#include <map>
#include <string>

#include "core/files/Resources.h"

namespace dictova {

namespace {

std::map<PixelCharacter, QImage>& sheetCache() {
    static std::map<PixelCharacter, QImage> cache;
    return cache;
}

const QImage* spriteSheet(PixelCharacter character) {
    auto& cache = sheetCache();
    if (const auto found = cache.find(character); found != cache.end())
        return &found->second;
    const auto path = Resources::pathForResource(rawValue(character), "png", "characters");
    if (!path)
        return nullptr;
    QImage image(QString::fromStdString(path->string()));
    // A sheet that fails to load is not cached, so the next paint tries again.
    if (image.isNull())
        return nullptr;
    // Map nodes do not move when others are inserted, so the returned pointer holds until the
    // cache is cleared.
    return &cache.emplace(character, std::move(image)).first->second;
}

}  // namespace

PixelCharacterView::PixelCharacterView(QWidget* parent) : QWidget(parent) {
    setFixedSize(frameSize, frameSize);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { advanceFrame(); });
}

void PixelCharacterView::setCharacter(std::optional<PixelCharacter> character) {
    character_ = character;
    update();
}

void PixelCharacterView::setAnimation(CharacterAnimation animation) {
    if (animation == animation_)
        return;
    animation_ = animation;
    start();
}

void PixelCharacterView::start() {
    timer_.stop();
    sequence_ = frameSequence(animation_);
    tick_ = 0;
    currentFrame_ = sequence_.frameAt(0);
    // The timer runs just for a visible view with more than one frame. An animation set while
    // hidden gets its timer from showEvent, which calls start() again.
    if (sequence_.moves() && isVisible()) {
        timer_.start(sequence_.step);
    }
    update();
}

void PixelCharacterView::advanceFrame() {
    if (!sequence_.moves())
        return;
    ++tick_;
    currentFrame_ = sequence_.frameAt(tick_);
    update();
}

void PixelCharacterView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    start();
}

void PixelCharacterView::hideEvent(QHideEvent* event) {
    timer_.stop();
    QWidget::hideEvent(event);
}

void PixelCharacterView::drawFrame(QPainter& painter, const QRect& target, PixelCharacter character,
                                   int frame, int frameCount) {
    const QImage* sheet = spriteSheet(character);
    if (sheet == nullptr)
        return;
    const auto rect = frameRect(sheet->width(), sheet->height(), frameCount, frame);
    if (!rect)
        return;
    painter.save();
    // Nearest-pixel scaling keeps the sprite's hard edges; save and restore keep this setting from
    // leaking into the caller's painter.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(target, *sheet, QRect(rect->x, rect->y, rect->width, rect->height));
    painter.restore();
}

void PixelCharacterView::clearSheetCacheForTesting() {
    sheetCache().clear();
}

void PixelCharacterView::paintEvent(QPaintEvent*) {
    if (!character_)
        return;
    QPainter painter(this);
    drawFrame(painter, rect(), *character_, currentFrame_);
}

}  // namespace dictova
