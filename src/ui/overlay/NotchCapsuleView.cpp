#include "ui/overlay/NotchCapsuleView.h"

#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

#include "ui/common/Owned.h"
#include "ui/overlay/PixelCharacterView.h"
#include "ui/overlay/WaveformBars.h"

namespace dictova {

namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr auto shineDuration = std::chrono::milliseconds(600);
constexpr auto shinePeriod = std::chrono::milliseconds(300);

QColor toQColor(const OverlayColor& color, double alphaFactor = 1) {
    return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                            static_cast<float>(color.blue),
                            static_cast<float>(std::clamp(color.alpha * alphaFactor, 0.0, 1.0)));
}

// The clock the listening dot and the bars follow: seconds since 1 January 2001.
double secondsSinceReferenceDate() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double>(now).count() - 978307200.0;
}

QPainterPath capsulePath(const QRectF& rect) {
    QPainterPath path;
    const double radius = rect.height() / 2;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// The row's narrowest width: dot, bars, a text that may shrink to nothing, the spacer (0) and
// the animal, 8 apart.
double minimumRowWidth(const StageAppearance& appearance, bool hasCharacter) {
    using namespace CapsuleMetrics;
    double row = statusDotSize;
    if (appearance.showsBars) {
        row += spacing + WaveformMetrics::barCount * WaveformMetrics::barWidth +
               (WaveformMetrics::barCount - 1) * WaveformMetrics::barSpacing;
    }
    if (appearance.text != StageAppearance::Text::none)
        row += spacing;
    row += spacing;  // before the spacer
    if (hasCharacter)
        row += spacing + characterSize;
    return row;
}

// Where the row starts and where the animal sits: from the left padding with the animal at the
// right end, or, when the capsule is too narrow for the row, the row centred in it.
struct RowPlacement {
    double start;
    double characterLeft;
};

RowPlacement rowPlacement(double capsuleLeft, double capsuleWidth,
                          const StageAppearance& appearance, bool hasCharacter) {
    using namespace CapsuleMetrics;
    const double row = minimumRowWidth(appearance, hasCharacter);
    if (row > capsuleWidth - 2 * horizontalPadding) {
        const double start = capsuleLeft + (capsuleWidth - row) / 2;
        return {start, start + row - characterSize};
    }
    return {capsuleLeft + horizontalPadding,
            capsuleLeft + capsuleWidth - horizontalPadding - characterSize};
}

}  // namespace

NotchCapsuleView::NotchCapsuleView(QWidget* parent)
    : QWidget(parent), character_(new PixelCharacterView(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    frameTimer_.setInterval(1000 / WaveformMetrics::framesPerSecond);
    QObject::connect(&frameTimer_, &QTimer::timeout, this, [this] { tick(); });
    shimmerTimer_.setInterval(shinePeriod);
    QObject::connect(&shimmerTimer_, &QTimer::timeout, this, [this] {
        ++shimmerEffect_;
        shines_.push_back(SteadyClock::now());
        update();
    });
    appearance_ = stageAppearance(model_.stage);
    stageFrom_ = appearance_;
    stage_.setTarget(1, false);
    width_.setTarget(capsuleWidth(model_.stage, model_.offeredWidth), false);
    lastTick_ = SteadyClock::now();
}

NotchCapsuleView::~NotchCapsuleView() = default;

void NotchCapsuleView::setModel(const CapsuleModel& model) {
    const CapsuleModel previous = model_;
    const bool animate = !model.reduceMotion;
    const bool stageChanged = !(model.stage == previous.stage);
    if (stageChanged || !animate) {
        // A change in the middle of another starts from the look shown at this moment.
        stageFrom_ = presentedAppearance();
        stage_.setTarget(0, false);
        stage_.setTarget(1, animate);
    }
    model_ = model;
    appearance_ = stageAppearance(model.stage);

    // The width moves with the spring of the flag whose change moved it.
    if (isExpanded(model.stage) != isExpanded(previous.stage)) {
        width_.setParameters(0.3, 1.0);
    } else if (showsWaveform(model.stage) != showsWaveform(previous.stage)) {
        width_.setParameters(0.25, 1.0);
    }
    width_.setTarget(capsuleWidth(model.stage, model.offeredWidth), animate);
    bars_.setTarget(appearance_.showsBars ? 1 : 0, animate);

    // Each new live text eases in over the one it replaces.
    const QString live = appearance_.text == StageAppearance::Text::live
                             ? QString::fromStdString(model.stage.text.value_or(""))
                             : QString();
    if (live != liveTextNow_ || !animate) {
        liveTextBefore_ = animate ? liveTextNow_ : QString();
        liveTextNow_ = live;
        liveText_.setTarget(0, false);
        liveText_.setTarget(1, animate);
    }
    if (!(model.meter == previous.meter) || !animate) {
        const double level = std::isnan(model.meter.averagePower) ? 0 : model.meter.averagePower;
        level_.setTarget(level, animate);
    }

    // A new text (or a new reduce-motion choice) starts the reveal again from its first character.
    const bool reveals = appearance_.text == StageAppearance::Text::revealed;
    const QString text =
        reveals ? QString::fromStdString(model.stage.text.value_or("")) : QString();
    if (reveals && (text != revealText_ || previous.reduceMotion != model.reduceMotion ||
                    stageAppearance(previous.stage).text != StageAppearance::Text::revealed)) {
        revealText_ = text;
        revealBoundaries_.clear();
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        while (finder.toNextBoundary() != -1)
            revealBoundaries_.push_back(static_cast<int>(finder.position()));
        reveal_.start(revealBoundaries_.size(), model.reduceMotion, SteadyClock::now());
    } else if (!reveals) {
        revealText_.clear();
        revealBoundaries_.clear();
    }

    // The shimmer loop restarts whenever the finalizing stage begins or ends; the first shine
    // plays at once.
    const bool finalizing = model.stage.kind == StageState::Kind::finalizing;
    const bool wasFinalizing = previous.stage.kind == StageState::Kind::finalizing;
    if (finalizing && (!wasFinalizing || !shimmerTimer_.isActive())) {
        ++shimmerEffect_;
        shines_.push_back(SteadyClock::now());
        shimmerTimer_.start();
    } else if (!finalizing) {
        shimmerTimer_.stop();
    }

    character_->setCharacter(model.character);
    // The hidden (idle) capsule shows nothing, its animal included.
    const std::optional<AudioTier> tier = model.stage.kind == StageState::Kind::active
                                              ? std::optional(model.stage.tier)
                                              : std::nullopt;
    character_->setAnimation(characterAnimation(tier, finalizing, model.reduceMotion));

    updateTimers();
    if (widthChanged_)
        widthChanged_(width_.value());
    layoutCharacter();
    update();
}

void NotchCapsuleView::finishAnimations() {
    stage_.setTarget(1, false);
    width_.setTarget(width_.target(), false);
    level_.setTarget(level_.target(), false);
    bars_.setTarget(bars_.target(), false);
    liveText_.setTarget(1, false);
    reveal_.start(revealBoundaries_.size(), true, SteadyClock::now());
    if (widthChanged_)
        widthChanged_(width_.value());
    layoutCharacter();
    if (presentationChanged_)
        presentationChanged_();
    update();
}

StageAppearance NotchCapsuleView::presentedAppearance() const {
    StageAppearance to = appearance_;
    if (!to.dotOpacity)
        to.dotOpacity = listeningDotOpacity(secondsSinceReferenceDate());
    if (stage_.isSettled() && stage_.value() == 1)
        return to;
    StageAppearance from = stageFrom_;
    if (!from.dotOpacity)
        from.dotOpacity = listeningDotOpacity(secondsSinceReferenceDate());
    return blendedAppearance(from, to, stage_.value());
}

bool NotchCapsuleView::isPresentationSettled() const {
    return stage_.isSettled() && width_.isSettled() && level_.isSettled() && bars_.isSettled() &&
           liveText_.isSettled();
}

void NotchCapsuleView::updateTimers() {
    const auto now = SteadyClock::now();
    const bool moving = !isPresentationSettled() || !reveal_.isComplete(now) ||
                        (appearance_.showsBars && !model_.reduceMotion) ||
                        model_.stage.kind == StageState::Kind::listening || !shines_.empty();
    if (moving && !frameTimer_.isActive()) {
        lastTick_ = now;
        frameTimer_.start();
    } else if (!moving) {
        frameTimer_.stop();
    }
}

void NotchCapsuleView::tick() {
    const auto now = SteadyClock::now();
    const double seconds = std::chrono::duration<double>(now - lastTick_).count();
    lastTick_ = now;
    std::erase_if(shines_, [&](auto started) { return now - started > shineDuration; });
    advance(seconds);
}

void NotchCapsuleView::advance(double seconds) {
    const double before = width_.value();
    stage_.step(seconds);
    width_.step(seconds);
    level_.step(seconds);
    bars_.step(seconds);
    liveText_.step(seconds);
    if (width_.value() != before) {
        if (widthChanged_)
            widthChanged_(width_.value());
    }
    layoutCharacter();
    if (presentationChanged_)
        presentationChanged_();
    updateTimers();
    update();
}

void NotchCapsuleView::layoutCharacter() {
    const double capsuleLeft = (width() - width_.value()) / 2;
    const auto placement =
        rowPlacement(capsuleLeft, width_.value(), appearance_, model_.character.has_value());
    const int x = static_cast<int>(std::lround(placement.characterLeft));
    const int y =
        static_cast<int>(std::lround((CapsuleMetrics::height - CapsuleMetrics::characterSize) / 2));
    character_->move(x, y);
    // The animal is a widget of its own: it fades with the capsule, and shows only where the
    // capsule (still narrow while it widens) holds it. The hidden capsule shows no animal.
    const double opacity = paintsOpacity_ ? presentedAppearance().opacity : 1.0;
    const bool inside = placement.characterLeft >= capsuleLeft - 0.5 &&
                        placement.characterLeft + CapsuleMetrics::characterSize <=
                            capsuleLeft + width_.value() + 0.5;
    character_->setVisible(model_.character.has_value() && presentedAppearance().opacity > 0 &&
                           inside);
    if (opacity < 1) {
        auto* fade = dynamic_cast<QGraphicsOpacityEffect*>(character_->graphicsEffect());
        if (fade == nullptr) {
            fade = makeOwned<QGraphicsOpacityEffect>(character_);
            character_->setGraphicsEffect(fade);
        }
        fade->setOpacity(opacity);
    } else if (character_->graphicsEffect() != nullptr) {
        character_->setGraphicsEffect(nullptr);
    }
}

QString NotchCapsuleView::shownText() const {
    const std::size_t count = reveal_.revealedCount(SteadyClock::now());
    if (count == 0 || revealBoundaries_.empty())
        return {};
    if (count >= revealBoundaries_.size())
        return revealText_;
    return revealText_.left(revealBoundaries_[count - 1]);
}

void NotchCapsuleView::paintEvent(QPaintEvent*) {
    const StageAppearance shown = presentedAppearance();
    if (shown.opacity <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (paintsOpacity_)
        painter.setOpacity(shown.opacity);
    const double capsuleWidthNow = width_.value();
    const QRectF capsule((width() - capsuleWidthNow) / 2, 0, capsuleWidthNow,
                         CapsuleMetrics::height);

    painter.save();
    painter.translate(capsule.center());
    painter.scale(shown.scale, shown.scale);
    painter.translate(-capsule.center());
    const QPainterPath path = capsulePath(capsule);
    painter.setClipPath(path);

    // The translucent material in its dark scheme, with black at 0.75 over it.
    painter.fillPath(path, QColor(40, 40, 44));
    painter.fillPath(path, QColor::fromRgbF(0, 0, 0, 0.75f));

    // The glow: two soft shadows in the glow colour, of which only the part inside the outline
    // shows, so it lights the capsule's rim from within.
    const auto glow = [&](double radius, double alphaFactor) {
        if (radius <= 0 || shown.glowColor.alpha <= 0)
            return;
        // Nested strokes of the outline: a point `d` inside the rim is covered by the strokes
        // wider than 2d, so the glow fades linearly from the rim to `radius` deep. It shines
        // through the dark fill, so only part of its strength shows.
        const int layers = std::max(2, static_cast<int>(radius));
        const double layerAlpha = 0.6 * alphaFactor / layers;
        for (int i = 1; i <= layers; ++i) {
            QPen pen(toQColor(shown.glowColor, layerAlpha));
            pen.setWidthF(2.0 * radius * i / layers);
            painter.strokePath(path, pen);
        }
    };
    glow(shown.outerGlowRadius, 0.5);
    glow(shown.innerGlowRadius, 1.0);

    // The shine: a soft highlight that sweeps from left to right, one every 0.3 s while
    // finalizing.
    const auto now = SteadyClock::now();
    for (const auto started : shines_) {
        const double progress = std::chrono::duration<double>(now - started).count() /
                                std::chrono::duration<double>(shineDuration).count();
        if (progress < 0 || progress > 1)
            continue;
        const double band = capsule.width() * 0.35;
        const double centre = capsule.left() - band + progress * (capsule.width() + 2 * band);
        QLinearGradient gradient(centre - band / 2, 0, centre + band / 2, 0);
        gradient.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0));
        gradient.setColorAt(0.5, QColor::fromRgbF(1, 1, 1, 0.12f));
        gradient.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0));
        painter.fillPath(path, gradient);
    }

    // The row: dot, bars, text, then the animal pushed to the right end.
    const auto placement =
        rowPlacement(capsule.left(), capsule.width(), appearance_, model_.character.has_value());
    double x = placement.start;
    const double middle = capsule.center().y();
    painter.setPen(Qt::NoPen);
    painter.setBrush(toQColor(shown.dotColor, shown.dotOpacity.value_or(1)));
    const double dot = CapsuleMetrics::statusDotSize;
    painter.drawEllipse(QRectF(x, middle - dot / 2, dot, dot));
    x += dot + CapsuleMetrics::spacing;

    // The bars come in scaled from 0.8 about their centre and fading in, and leave the same
    // way; while leaving they no longer hold their place in the row.
    if (const double presence = bars_.value(); presence > 0.001) {
        const double barsWidth = WaveformMetrics::barCount * WaveformMetrics::barWidth +
                                 (WaveformMetrics::barCount - 1) * WaveformMetrics::barSpacing;
        const auto heights =
            barHeights(level_.value(), model_.reduceMotion, secondsSinceReferenceDate());
        painter.save();
        const QPointF centre(x + barsWidth / 2, middle);
        const double scale = 0.8 + 0.2 * std::min(presence, 1.0);
        painter.translate(centre);
        painter.scale(scale, scale);
        painter.translate(-centre);
        painter.setOpacity(painter.opacity() * std::min(presence, 1.0));
        painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.9f));
        double barX = x;
        for (int i = 0; i < WaveformMetrics::barCount; ++i) {
            const double h = heights[static_cast<std::size_t>(i)];
            painter.drawRoundedRect(QRectF(barX, middle - h / 2, WaveformMetrics::barWidth, h),
                                    WaveformMetrics::barCornerRadius,
                                    WaveformMetrics::barCornerRadius);
            barX += WaveformMetrics::barWidth + WaveformMetrics::barSpacing;
        }
        painter.restore();
    }
    if (appearance_.showsBars) {
        x += WaveformMetrics::barCount * WaveformMetrics::barWidth +
             (WaveformMetrics::barCount - 1) * WaveformMetrics::barSpacing +
             CapsuleMetrics::spacing;
    }

    if (appearance_.text != StageAppearance::Text::none) {
        QFont font = painter.font();
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(model_.fontSize))));
        font.setWeight(QFont::Medium);
        painter.setFont(font);
        // The text ends where the spacer before the animal begins.
        const double right =
            model_.character
                ? placement.characterLeft - 2 * CapsuleMetrics::spacing
                : capsule.right() - CapsuleMetrics::horizontalPadding - CapsuleMetrics::spacing;
        const double available = std::max(0.0, right - x);
        const QFontMetricsF metrics(font);
        const QRectF line(x, 0, available, CapsuleMetrics::height);
        if (appearance_.text == StageAppearance::Text::live) {
            // Cut at the head so the newest words stay in view; the new text eases in over the
            // one it replaces.
            const double progress = liveText_.value();
            const auto draw = [&](const QString& text, double opacity) {
                if (text.isEmpty() || opacity <= 0)
                    return;
                painter.setPen(QColor::fromRgbF(1, 1, 1, static_cast<float>(0.85 * opacity)));
                painter.drawText(line, Qt::AlignVCenter | Qt::AlignLeft,
                                 metrics.elidedText(text, Qt::ElideLeft, available));
            };
            draw(liveTextBefore_, 1 - progress);
            draw(liveTextNow_, progress);
        } else {
            painter.setPen(Qt::white);
            painter.drawText(line, Qt::AlignVCenter | Qt::AlignLeft,
                             metrics.elidedText(shownText(), Qt::ElideRight, available));
        }
    }
    painter.restore();

    // The outline, drawn over the clip's edge.
    painter.save();
    painter.translate(capsule.center());
    painter.scale(shown.scale, shown.scale);
    painter.translate(-capsule.center());
    QPen border(toQColor(shown.borderColor));
    border.setWidthF(1);
    border.setCapStyle(Qt::FlatCap);
    border.setJoinStyle(Qt::MiterJoin);
    painter.setPen(border);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(capsulePath(capsule.adjusted(0.5, 0.5, -0.5, -0.5)));
    painter.restore();
}

}  // namespace dictova
