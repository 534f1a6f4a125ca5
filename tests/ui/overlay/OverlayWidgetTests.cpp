// The overlay's widgets on Qt's offscreen platform: the animal's frames, and one picture of the
// capsule per stage written to the build folder for a person to look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <filesystem>

#include "core/files/Resources.h"
#include "support/TemporaryFolder.h"
#include "ui/common/EaseOut.h"
#include "ui/overlay/InvisibleWindow.h"
#include "ui/overlay/NotchCapsuleView.h"
#include "ui/overlay/PixelCharacterView.h"

namespace dictova {
namespace {

QApplication& application() {
    static int argc = 1;
    static char name[] = "overlay-tests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

const std::vector<QColor> columnColours{Qt::red,  Qt::green,   Qt::blue,           Qt::yellow,
                                        Qt::cyan, Qt::magenta, QColor(255, 128, 0)};

// A sheet of seven solid columns, `width` pixels wide; what lies beyond the seventh column
// (width not a multiple of seven) is grey.
void writeColumnSheet(const std::filesystem::path& file, int width) {
    QImage sheet(width, 16, QImage::Format_ARGB32);
    sheet.fill(Qt::gray);
    const int column = width / 7;
    QPainter painter(&sheet);
    for (int k = 0; k < 7; ++k)
        painter.fillRect(k * column, 0, column, 16, columnColours[static_cast<size_t>(k)]);
    painter.end();
    ASSERT_TRUE(sheet.save(QString::fromStdString(file.string())));
}

QImage drawn(PixelCharacter character, int frame) {
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    PixelCharacterView::drawFrame(painter, QRect(0, 0, 32, 32), character, frame);
    return image;
}

class PixelCharacterSheet : public ::testing::Test {
  protected:
    void SetUp() override {
        application();
        std::filesystem::create_directories(folder_.path() / "characters");
        Resources::setResourceFolderForTesting(folder_.path());
        PixelCharacterView::clearSheetCacheForTesting();
    }
    void TearDown() override {
        Resources::setResourceFolderForTesting(std::nullopt);
        PixelCharacterView::clearSheetCacheForTesting();
    }
    std::filesystem::path sheet(std::string_view name) {
        return folder_.path() / "characters" / (std::string(name) + ".png");
    }

    testing::TemporaryFolder folder_;
};

TEST_F(PixelCharacterSheet, EachFrameDrawsItsOwnColumn) {
    for (const int width : {112, 100}) {
        PixelCharacterView::clearSheetCacheForTesting();
        writeColumnSheet(sheet("muntjac"), width);
        for (int k = 0; k < 7; ++k) {
            const QImage image = drawn(PixelCharacter::muntjac, k);
            // Scaled without smoothing: every corner of the target is the column's colour.
            for (const QPoint p : {QPoint(0, 0), QPoint(31, 31), QPoint(16, 16)}) {
                EXPECT_EQ(image.pixelColor(p), columnColours[static_cast<size_t>(k)])
                    << "width " << width << " frame " << k;
            }
        }
    }
}

TEST_F(PixelCharacterSheet, MissingSheetDrawsNothingAndIsLookedUpAgain) {
    EXPECT_EQ(drawn(PixelCharacter::blackBear, 0).pixelColor(16, 16).alpha(), 0);
    writeColumnSheet(sheet("black_bear"), 112);
    EXPECT_EQ(drawn(PixelCharacter::blackBear, 2).pixelColor(16, 16), columnColours[2]);
}

TEST_F(PixelCharacterSheet, SheetNarrowerThanTheFrameCountDrawsNothing) {
    QImage tiny(5, 16, QImage::Format_ARGB32);
    tiny.fill(Qt::red);
    ASSERT_TRUE(tiny.save(QString::fromStdString(sheet("leopard_cat").string())));
    EXPECT_EQ(drawn(PixelCharacter::leopardCat, 0).pixelColor(16, 16).alpha(), 0);
}

TEST(PixelCharacterView, SwitchingAnimationsRestartsTheFrames) {
    application();
    PixelCharacterView view;
    view.setCharacter(PixelCharacter::leopardCat);
    view.show();
    view.setAnimation(CharacterAnimation::walk);
    EXPECT_EQ(view.currentFrame(), 1);
    EXPECT_TRUE(view.isTimerRunning());
    view.advanceFrame();
    EXPECT_EQ(view.currentFrame(), 2);
    view.setAnimation(CharacterAnimation::run);
    EXPECT_EQ(view.currentFrame(), 3);
    std::vector<int> frames;
    for (int i = 0; i < 4; ++i) {
        view.advanceFrame();
        frames.push_back(view.currentFrame());
    }
    EXPECT_EQ(frames, (std::vector<int>{4, 5, 3, 4}));
    view.setAnimation(CharacterAnimation::idle);
    EXPECT_EQ(view.currentFrame(), 0);
    EXPECT_FALSE(view.isTimerRunning());
    view.advanceFrame();
    EXPECT_EQ(view.currentFrame(), 0);
    view.setAnimation(CharacterAnimation::think);
    EXPECT_EQ(view.currentFrame(), 6);
    view.setAnimation(CharacterAnimation::run);
    view.hide();
    EXPECT_FALSE(view.isTimerRunning());
}

struct Shot {
    const char* name;
    OverlayInput input;
};

OverlayInput shotInput(double level, bool recording = true) {
    OverlayInput input;
    input.isRecording = recording;
    input.meter.averagePower = level;
    input.meter.peakPower = level;
    return input;
}

TEST(OverlayScreenshots, OnePicturePerStage) {
    application();
    Resources::setResourceFolderForTesting(std::nullopt);
    PixelCharacterView::clearSheetCacheForTesting();
    const std::filesystem::path folder = DICTOVA_SCREENSHOT_DIR;
    std::filesystem::create_directories(folder);

    std::vector<Shot> shots{
        {"idle", shotInput(0, false)}, {"armed", shotInput(0.001)}, {"listening", shotInput(0.03)},
        {"normal", shotInput(0.15)},   {"loud", shotInput(0.8)},
    };
    OverlayInput streaming = shotInput(0.4);
    streaming.isStreaming = true;
    streaming.partialTranscriptText =
        "so the meeting moves to Thursday at three, and we bring the draft";
    shots.push_back({"streaming", streaming});
    OverlayInput finalizing;
    finalizing.isTranscribing = true;
    shots.push_back({"finalizing", finalizing});
    OverlayInput finalText;
    finalText.lastTranscriptionText = "The meeting moves to Thursday at three.";
    shots.push_back({"final-text", finalText});
    OverlayInput failed = shotInput(0.4);
    failed.errorMessage = "Recording failed: no microphone is connected.";
    shots.push_back({"error", failed});

    const PixelCharacter characters[] = {PixelCharacter::leopardCat, PixelCharacter::muntjac,
                                         PixelCharacter::blueMagpie, PixelCharacter::blackBear};
    int index = 0;
    for (const auto& shot : shots) {
        InvisibleWindow window(characters[index++ % 4]);
        window.setInput(shot.input);
        window.capsule().finishAnimations();
        QApplication::processEvents();
        // Each picture shows the capsule on a light desktop so its edges can be judged.
        const int capsuleWidth = std::max(48, window.width());
        QImage canvas(capsuleWidth + 40, 72, QImage::Format_ARGB32);
        canvas.fill(QColor(210, 214, 220));
        QPainter painter(&canvas);
        // Only the capsule's own drawing: outside its shape the window is cut away.
        window.capsule().render(&painter, QPoint(20, 20), QRegion(), QWidget::DrawChildren);
        painter.end();
        const auto file = folder / ("overlay-" + std::string(shot.name) + ".png");
        ASSERT_TRUE(canvas.save(QString::fromStdString(file.string()))) << file;
        EXPECT_EQ(window.isVisible(), std::string(shot.name) != "idle") << shot.name;
    }
}

// The four shipped sheets, eight times enlarged, one row each: every frame must hold an animal.
TEST(OverlayScreenshots, TheShippedSheetsHoldSevenFrames) {
    application();
    Resources::setResourceFolderForTesting(std::nullopt);
    PixelCharacterView::clearSheetCacheForTesting();
    constexpr int zoom = 8;
    QImage canvas(7 * 16 * zoom + 6 * 8, 4 * 16 * zoom + 3 * 8, QImage::Format_ARGB32);
    canvas.fill(QColor(30, 30, 34));
    QPainter painter(&canvas);
    int row = 0;
    for (const PixelCharacter character : allPixelCharacters) {
        for (int frame = 0; frame < 7; ++frame) {
            const QRect target(frame * (16 * zoom + 8), row * (16 * zoom + 8), 16 * zoom,
                               16 * zoom);
            QImage single(16, 16, QImage::Format_ARGB32);
            single.fill(Qt::transparent);
            QPainter framePainter(&single);
            PixelCharacterView::drawFrame(framePainter, QRect(0, 0, 16, 16), character, frame);
            framePainter.end();
            int opaque = 0;
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    opaque += single.pixelColor(x, y).alpha() > 0 ? 1 : 0;
            EXPECT_GT(opaque, 20) << rawValue(character) << " frame " << frame;
            painter.drawImage(target, single);
        }
        ++row;
    }
    painter.end();
    const std::filesystem::path folder = DICTOVA_SCREENSHOT_DIR;
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(canvas.save(QString::fromStdString((folder / "overlay-characters.png").string())));
}

// The capsule on a light desktop, as the pictures of this file show it.
QImage capsulePicture(NotchCapsuleView& capsule) {
    QImage canvas(capsule.width() + 40, 72, QImage::Format_ARGB32);
    canvas.fill(QColor(210, 214, 220));
    QPainter painter(&canvas);
    capsule.render(&painter, QPoint(20, 20), QRegion(), QWidget::DrawChildren);
    painter.end();
    return canvas;
}

CapsuleModel loudModel() {
    CapsuleModel model;
    model.stage = StageState::active(AudioTier::loud);
    model.meter.averagePower = 0.8;
    model.meter.peakPower = 0.8;
    model.character = PixelCharacter::leopardCat;
    return model;
}

// Coming up for loud speech: the look springs from the hidden one (transparent, at 0.8 of its
// size) with response 0.3 s and damping 0.7, so the scale swings a little past full size
// before it settles; the width follows the waveform's critically damped 0.25 s spring without
// overshoot, and the bars scale up from 0.8 as they fade in. Time is moved by hand; the frames
// of the first half second are written for a person to look at.
TEST(OverlayMotion, AStageChangeSpringsFromTheShownLookToTheNewOne) {
    application();
    Resources::setResourceFolderForTesting(std::nullopt);
    const std::filesystem::path folder =
        std::filesystem::path(DICTOVA_SCREENSHOT_DIR) / "overlay-stage-change";
    std::filesystem::create_directories(folder);
    NotchCapsuleView capsule;
    capsule.resize(140, 32);
    CapsuleModel hidden = loudModel();
    hidden.stage = StageState::idle();
    capsule.setModel(hidden);
    capsule.setModel(loudModel());

    const StageAppearance start = capsule.presentedAppearance();
    EXPECT_EQ(start.opacity, 0);
    EXPECT_DOUBLE_EQ(start.scale, 0.8);
    EXPECT_EQ(capsule.barsPresence(), 0);
    EXPECT_DOUBLE_EQ(capsule.currentWidth(), CapsuleMetrics::minWidth);

    double largestScale = 0;
    double widestWidth = 0;
    double previousBars = 0;
    for (int frame = 0; frame <= 20; ++frame) {
        if (frame > 0)
            capsule.advance(0.025);
        const StageAppearance shown = capsule.presentedAppearance();
        largestScale = std::max(largestScale, shown.scale);
        widestWidth = std::max(widestWidth, capsule.currentWidth());
        EXPECT_GE(capsule.barsPresence(), previousBars - 1e-9) << "frame " << frame;
        previousBars = capsule.barsPresence();
        if (frame == 4) {
            EXPECT_GT(shown.opacity, 0.3);
            EXPECT_LT(shown.opacity, 1);
            EXPECT_GT(shown.glowColor.alpha, 0);
            EXPECT_LT(shown.glowColor.alpha, 0.6);
        }
        if (frame % 2 == 0) {
            const auto file = folder / ("frame-" + std::to_string(frame * 25) + "ms.png");
            ASSERT_TRUE(capsulePicture(capsule).save(QString::fromStdString(file.string())));
        }
    }
    EXPECT_GT(largestScale, 1.0) << "the stage's spring overshoots a little";
    EXPECT_LT(largestScale, 1.05);
    EXPECT_LE(widestWidth, CapsuleMetrics::waveformWidth + 0.01);

    capsule.advance(2);
    EXPECT_TRUE(capsule.isPresentationSettled());
    const StageAppearance end = capsule.presentedAppearance();
    const StageAppearance loud = stageAppearance(StageState::active(AudioTier::loud));
    EXPECT_EQ(end.opacity, 1);
    EXPECT_EQ(end.scale, 1);
    EXPECT_EQ(end.glowColor, loud.glowColor);
    EXPECT_EQ(end.borderColor, loud.borderColor);
    EXPECT_EQ(end.outerGlowRadius, loud.outerGlowRadius);
    EXPECT_EQ(capsule.barsPresence(), 1);
    EXPECT_DOUBLE_EQ(capsule.currentWidth(), CapsuleMetrics::waveformWidth);
}

// Each new live text eases in over the one it replaces in 0.15 s, fast at first.
TEST(OverlayMotion, LiveTextEasesOutOverItsPredecessor) {
    application();
    NotchCapsuleView capsule;
    capsule.resize(700, 32);
    CapsuleModel model = loudModel();
    model.stage = StageState::streaming("so the meeting");
    capsule.setModel(model);
    capsule.finishAnimations();
    model.stage = StageState::streaming("so the meeting moves");
    capsule.setModel(model);
    EXPECT_EQ(capsule.liveTextProgress(), 0);
    capsule.advance(0.075);
    EXPECT_GT(capsule.liveTextProgress(), 0.5);
    EXPECT_LT(capsule.liveTextProgress(), 1);
    capsule.advance(0.075);
    EXPECT_EQ(capsule.liveTextProgress(), 1);
}

// The ease-out curve: from 0 to 1, never back, ahead of a steady pace all the way.
TEST(OverlayMotion, EaseOutCurveRunsAheadOfASteadyPace) {
    EXPECT_EQ(EaseOut::curve(0), 0);
    EXPECT_NEAR(EaseOut::curve(1), 1, 1e-9);
    double previous = 0;
    for (int step = 1; step < 20; ++step) {
        const double t = step / 20.0;
        EXPECT_GT(EaseOut::curve(t), t) << t;
        EXPECT_GT(EaseOut::curve(t), previous) << t;
        previous = EaseOut::curve(t);
    }
    EXPECT_EQ(EaseOut::curve(-1), 0);
    EXPECT_NEAR(EaseOut::curve(2), 1, 1e-9);
}

// Under reduced motion every change lands at once: the new look, width and bars, and the
// animal stands on its first frame even while speech is loud.
TEST(OverlayMotion, ReducedMotionJumpsToTheEndAndTheAnimalStandsStill) {
    application();
    NotchCapsuleView capsule;
    capsule.resize(140, 32);
    CapsuleModel hidden = loudModel();
    hidden.stage = StageState::idle();
    hidden.reduceMotion = true;
    capsule.setModel(hidden);
    CapsuleModel loud = loudModel();
    loud.reduceMotion = true;
    capsule.setModel(loud);
    EXPECT_TRUE(capsule.isPresentationSettled());
    EXPECT_EQ(capsule.presentedAppearance().opacity, 1);
    EXPECT_EQ(capsule.presentedAppearance().scale, 1);
    EXPECT_EQ(capsule.barsPresence(), 1);
    EXPECT_DOUBLE_EQ(capsule.currentWidth(), CapsuleMetrics::waveformWidth);
    EXPECT_EQ(capsule.characterView().currentFrame(), 0);
}

// The window stays up while the capsule fades out and goes once the fade has run; under
// reduced motion it goes at once.
TEST(OverlayWindow, HidesWhenTheCapsuleHasFadedOut) {
    application();
    InvisibleWindow window(PixelCharacter::muntjac, false);
    window.setInput(shotInput(0.8));
    window.capsule().finishAnimations();
    ASSERT_TRUE(window.isVisible());
    window.setInput({});
    EXPECT_TRUE(window.isVisible());
    window.capsule().advance(0.1);
    EXPECT_TRUE(window.isVisible());
    EXPECT_LT(window.capsule().presentedAppearance().opacity, 1);
    window.capsule().advance(2);
    EXPECT_FALSE(window.isVisible());

    InvisibleWindow still(PixelCharacter::muntjac, true);
    still.setInput(shotInput(0.8));
    still.setInput({});
    EXPECT_FALSE(still.isVisible());
}

TEST(OverlayWindow, CapsuleWidthAndPlacementFollowTheStage) {
    application();
    InvisibleWindow window(PixelCharacter::muntjac, true);
    // At rest the overlay makes no pointer queries; with one screen it never needs to.
    EXPECT_FALSE(window.followsPointer());
    window.setInput(shotInput(0.3));
    EXPECT_FALSE(window.followsPointer());
    ASSERT_NE(window.currentScreen(), nullptr);
    const QRect screen = window.currentScreen()->geometry();
    EXPECT_EQ(window.width(), 100);
    EXPECT_EQ(window.height(), 32);
    EXPECT_EQ(window.x(), screen.x() + (screen.width() - 100) / 2);
    EXPECT_EQ(window.y(), screen.y() + 28);
    OverlayInput failed;
    failed.errorMessage = "Failed";
    window.setInput(failed);
    EXPECT_EQ(window.width(), screen.width() / 2);
    window.setInput({});
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.followsPointer());
}

}  // namespace
}  // namespace dictova
