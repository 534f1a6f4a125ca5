#include "ui/overlay/NotchCapsuleView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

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
    width_.setTarget(capsuleWidth(model_.stage, model_.offeredWidth), false);
    lastTick_ = SteadyClock::now();
}

NotchCapsuleView::~NotchCapsuleView() = default;

void NotchCapsuleView::setModel(const CapsuleModel& model) {
    const CapsuleModel previous = model_;
    model_ = model;
    appearance_ = stageAppearance(model.stage);
    const bool animate = !model.reduceMotion;

    width_.setTarget(capsuleWidth(model.stage, model.offeredWidth), animate);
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
    character_->setVisible(model.character.has_value() && appearance_.opacity > 0);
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
    width_.setTarget(width_.target(), false);
    level_.setTarget(level_.target(), false);
    reveal_.start(revealBoundaries_.size(), true, SteadyClock::now());
    if (widthChanged_)
        widthChanged_(width_.value());
    layoutCharacter();
    update();
}

void NotchCapsuleView::updateTimers() {
    const auto now = SteadyClock::now();
    const bool moving = !width_.isSettled() || !level_.isSettled() || !reveal_.isComplete(now) ||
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
    const double before = width_.value();
    width_.step(seconds);
    level_.step(seconds);
    std::erase_if(shines_, [&](auto started) { return now - started > shineDuration; });
    if (width_.value() != before) {
        if (widthChanged_)
            widthChanged_(width_.value());
        layoutCharacter();
    }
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
    if (appearance_.opacity <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double capsuleWidthNow = width_.value();
    const QRectF capsule((width() - capsuleWidthNow) / 2, 0, capsuleWidthNow,
                         CapsuleMetrics::height);

    painter.save();
    painter.translate(capsule.center());
    painter.scale(appearance_.scale, appearance_.scale);
    painter.translate(-capsule.center());
    const QPainterPath path = capsulePath(capsule);
    painter.setClipPath(path);

    // The translucent material in its dark scheme, with black at 0.75 over it.
    painter.fillPath(path, QColor(40, 40, 44));
    painter.fillPath(path, QColor::fromRgbF(0, 0, 0, 0.75f));

    // The glow: two soft shadows in the glow colour, of which only the part inside the outline
    // shows, so it lights the capsule's rim from within.
    const auto glow = [&](double radius, double alphaFactor) {
        if (radius <= 0 || appearance_.glowColor.alpha <= 0)
            return;
        // Nested strokes of the outline: a point `d` inside the rim is covered by the strokes
        // wider than 2d, so the glow fades linearly from the rim to `radius` deep. It shines
        // through the dark fill, so only part of its strength shows.
        const int layers = std::max(2, static_cast<int>(radius));
        const double layerAlpha = 0.6 * alphaFactor / layers;
        for (int i = 1; i <= layers; ++i) {
            QPen pen(toQColor(appearance_.glowColor, layerAlpha));
            pen.setWidthF(2.0 * radius * i / layers);
            painter.strokePath(path, pen);
        }
    };
    glow(appearance_.outerGlowRadius, 0.5);
    glow(appearance_.innerGlowRadius, 1.0);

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
    const double dotOpacity =
        appearance_.dotOpacity.value_or(listeningDotOpacity(secondsSinceReferenceDate()));
    painter.setPen(Qt::NoPen);
    painter.setBrush(toQColor(appearance_.dotColor, dotOpacity));
    const double dot = CapsuleMetrics::statusDotSize;
    painter.drawEllipse(QRectF(x, middle - dot / 2, dot, dot));
    x += dot + CapsuleMetrics::spacing;

    if (appearance_.showsBars) {
        const auto heights =
            barHeights(level_.value(), model_.reduceMotion, secondsSinceReferenceDate());
        painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.9f));
        for (int i = 0; i < WaveformMetrics::barCount; ++i) {
            const double h = heights[static_cast<std::size_t>(i)];
            painter.drawRoundedRect(QRectF(x, middle - h / 2, WaveformMetrics::barWidth, h),
                                    WaveformMetrics::barCornerRadius,
                                    WaveformMetrics::barCornerRadius);
            x += WaveformMetrics::barWidth +
                 (i + 1 < WaveformMetrics::barCount ? WaveformMetrics::barSpacing : 0);
        }
        x += CapsuleMetrics::spacing;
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
        QString text;
        if (appearance_.text == StageAppearance::Text::live) {
            // Cut at the head so the newest words stay in view.
            text = metrics.elidedText(QString::fromStdString(model_.stage.text.value_or("")),
                                      Qt::ElideLeft, available);
            painter.setPen(QColor::fromRgbF(1, 1, 1, 0.85f));
        } else {
            text = metrics.elidedText(shownText(), Qt::ElideRight, available);
            painter.setPen(Qt::white);
        }
        painter.drawText(QRectF(x, 0, available, CapsuleMetrics::height),
                         Qt::AlignVCenter | Qt::AlignLeft, text);
    }
    painter.restore();

    // The outline, drawn over the clip's edge.
    painter.save();
    painter.translate(capsule.center());
    painter.scale(appearance_.scale, appearance_.scale);
    painter.translate(-capsule.center());
    QPen border(toQColor(appearance_.borderColor));
    border.setWidthF(1);
    border.setCapStyle(Qt::FlatCap);
    border.setJoinStyle(Qt::MiterJoin);
    painter.setPen(border);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(capsulePath(capsule.adjusted(0.5, 0.5, -0.5, -0.5)));
    painter.restore();
}

}  // namespace dictova
