#include "ui/overlay/InvisibleWindow.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <random>

#include "core/log/DictovaLog.h"
#include "ui/common/ReduceMotion.h"
#include "ui/overlay/NotchCapsuleView.h"
#include "ui/overlay/ScreenChoice.h"

namespace dictova {

namespace {

PixelCharacter randomCharacter() {
    std::random_device device;
    std::uniform_int_distribution<std::size_t> pick(0, allPixelCharacters.size() - 1);
    return allPixelCharacters[pick(device)];
}

QScreen* screenUnderCursor() {
    const QList<QScreen*> screens = QGuiApplication::screens();
    std::vector<ScreenArea> areas;
    areas.reserve(static_cast<std::size_t>(screens.size()));
    for (QScreen* screen : screens) {
        const QRect g = screen->geometry();
        areas.push_back({g.x(), g.y(), g.width(), g.height()});
    }
    const QPoint pointer = QCursor::pos();
    const auto index = screenUnderPointer(areas, pointer.x(), pointer.y());
    if (!index)
        return nullptr;
    return screens[static_cast<qsizetype>(*index)];
}

}  // namespace

InvisibleWindow::InvisibleWindow(std::optional<PixelCharacter> character,
                                 std::optional<bool> reduceMotion)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput |
                           Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint),
      character_(character.value_or(randomCharacter())),
      reduceMotion_(reduceMotion.value_or(ReduceMotion::isOn())),
      capsule_(new NotchCapsuleView(this)) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QStringLiteral("Dictova"));
    capsule_->setWidthChanged([this](double width) { applyWidth(width); });
    // The window fades as a whole where a compositor draws it; without one the property is
    // ignored and the capsule shows until its fade has run.
    capsule_->setPaintsOpacity(false);
    capsule_->setPresentationChanged([this] { followPresentation(); });
    if (!reduceMotion) {
        ReduceMotion::observe(this, [this](bool reduce) { setReduceMotion(reduce); });
    }

    // The pointer is polled about ten times a second: cheap, and needs no global pointer grab.
    // Only while the capsule is up and there is another screen to cross to: a program at rest
    // makes no X requests of its own.
    pointerTimer_.setInterval(100);
    QObject::connect(&pointerTimer_, &QTimer::timeout, this, [this] { followMouseScreen(); });

    auto* app = qGuiApp;
    QObject::connect(app, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        watchScreen(screen);
        moveToMouseScreen();
        updatePointerPolling();
    });
    QObject::connect(app, &QGuiApplication::screenRemoved, this, [this](QScreen*) {
        // The removed screen is still listed while this runs; move once it is gone.
        QTimer::singleShot(0, this, [this] {
            moveToMouseScreen();
            updatePointerPolling();
        });
    });
    for (QScreen* screen : QGuiApplication::screens())
        watchScreen(screen);

    resize(static_cast<int>(CapsuleMetrics::minWidth), static_cast<int>(CapsuleMetrics::height));
    moveToMouseScreen();
    if (!currentScreen_)
        currentScreen_ = QGuiApplication::primaryScreen();
    setInput(input_);
}

InvisibleWindow::~InvisibleWindow() = default;

void InvisibleWindow::watchScreen(QScreen* screen) {
    QObject::connect(screen, &QScreen::geometryChanged, this, [this] { moveToMouseScreen(); });
    QObject::connect(screen, &QScreen::availableGeometryChanged, this,
                     [this] { moveToMouseScreen(); });
}

void InvisibleWindow::setReduceMotion(bool reduceMotion) {
    reduceMotion_ = reduceMotion;
    setInput(input_);
}

void InvisibleWindow::setInput(const OverlayInput& input) {
    input_ = input;
    CapsuleModel model;
    model.stage = stageState(input);
    const bool idle = model.stage.kind == StageState::Kind::idle;
    // The pointer is not followed while the capsule is hidden: it comes up on the screen the
    // pointer is on now.
    if (!idle && hidden_) {
        if (QScreen* screen = screenUnderCursor()) {
            currentScreen_ = screen;
        }
    }
    // The live text is the one state of the capsule a reader of the log cannot infer from the
    // dictation's own lines; its length only, since the words are the user's.
    if (model.stage.kind == StageState::Kind::streaming && model.stage != shownStage_) {
        DictovaLog::transcription().debug("Overlay shows live text: %ld chars",
                                          static_cast<long>(model.stage.text->size()));
    }
    shownStage_ = model.stage;
    model.meter = input.meter;
    model.character = character_;
    model.fontSize = input.notchCapsuleFontSize;
    model.reduceMotion = reduceMotion_;
    model.offeredWidth = currentScreen_ ? currentScreen_->geometry().width() : 1280;
    capsule_->setModel(model);

    if (idle && !hidden_) {
        hidden_ = true;
        updatePointerPolling();
    } else if (!idle && hidden_) {
        hidden_ = false;
        place();
        show();
        raise();
        updatePointerPolling();
    }
    followPresentation();
}

void InvisibleWindow::followPresentation() {
    const StageAppearance shown = capsule_->presentedAppearance();
    setWindowOpacity(std::max(shown.opacity, 0.0));
    if (hidden_ && isVisible() && (shown.opacity <= 0 || capsule_->isPresentationSettled()))
        hide();
}

void InvisibleWindow::updatePointerPolling() {
    const bool poll = !hidden_ && QGuiApplication::screens().size() > 1;
    if (poll && !pointerTimer_.isActive()) {
        pointerTimer_.start();
    } else if (!poll && pointerTimer_.isActive()) {
        pointerTimer_.stop();
    }
}

void InvisibleWindow::applyWidth(double width) {
    const int w = std::max(1, static_cast<int>(std::ceil(width)));
    const int h = static_cast<int>(CapsuleMetrics::height);
    // Level updates arrive many times a second; the shape changes only with the width.
    if (this->width() == w && capsule_->width() == w)
        return;
    resize(w, h);
    capsule_->setGeometry(0, 0, w, h);
    place();
    // Without a compositor the window cannot be see-through: its shape is cut to the capsule.
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, w, h), h / 2.0, h / 2.0);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void InvisibleWindow::place() {
    QScreen* screen = currentScreen_ ? currentScreen_.data() : QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const QRect frame = screen->geometry();
    const QRect available = screen->availableGeometry();
    const double inset = topInset(available.top() - frame.top());
    move(frame.x() + (frame.width() - width()) / 2,
         frame.y() + static_cast<int>(std::lround(inset)));
}

void InvisibleWindow::moveToMouseScreen() {
    QScreen* screen = screenUnderCursor();
    if (screen == nullptr)
        return;
    currentScreen_ = screen;
    setInput(input_);
    place();
}

void InvisibleWindow::followMouseScreen() {
    QScreen* screen = screenUnderCursor();
    if (screen == nullptr || screen == currentScreen_)
        return;
    moveToMouseScreen();
}

}  // namespace dictova
