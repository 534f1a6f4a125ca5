/*
 * Table-driven checks of the plain functions behind the overlay. An input is first reduced to one
 * stage by stageState; the stage alone then decides the look through stageAppearance, and together
 * with the screen width the capsule's width through capsuleWidth. The remaining tests pin the top
 * inset and the waveform's bar heights at chosen times. Results are compared as values with no
 * widget created, so the rows and tests don't depend on each other's order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "ui/overlay/NotchStage.h"
#include "ui/overlay/WaveformBars.h"

namespace dictova {
namespace {

using Kind = StageState::Kind;

// With the peak held at 1, a rule that read it instead of the average would turn the quiet rows
// loud and fail them.
OverlayInput recording(double level) {
    OverlayInput input;
    input.isRecording = true;
    input.meter.averagePower = level;
    input.meter.peakPower = 1;  // the peak plays no part
    return input;
}

struct StageCase {
    const char* name;
    OverlayInput input;
    StageState expected;
};

TEST(NotchStage, DerivesTheStageFromTheDictationState) {
    // Ordered comparisons with NaN are all false, so the stage for it hangs on how the thresholds
    // are written; its row pins the outcome to listening.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Takes the input by value, so each row alters its own copy and hands that back.
    auto with = [](OverlayInput input, auto change) {
        change(input);
        return input;
    };
    // The level rows sit on both sides of each threshold: below 0.01 is armed, 0.01 up to and
    // including 0.05 listening, above that up to and including 0.25 normal, and beyond it loud.
    // The rows after them set several conditions at once to fix the precedence: an error beats
    // transcribing, and transcribing beats recording, but prewarming gives way to recording.
    const std::vector<StageCase> cases{
        {"nothing", {}, StageState::idle()},
        {"level 0.0099", recording(0.0099), StageState::armed()},
        {"level 0.01", recording(0.01), StageState::listening()},
        {"level 0.05", recording(0.05), StageState::listening()},
        {"level 0.0501", recording(0.0501), StageState::active(AudioTier::normal)},
        {"level 0.25", recording(0.25), StageState::active(AudioTier::normal)},
        {"level 0.2501", recording(0.2501), StageState::active(AudioTier::loud)},
        {"level NaN", recording(nan), StageState::listening()},
        {"error outranks recording",
         with(recording(0.9), [](auto& i) { i.errorMessage = "Microphone unavailable"; }),
         StageState::error("Microphone unavailable")},
        {"error outranks transcribing",
         with({},
              [](auto& i) {
                  i.isTranscribing = true;
                  i.lastTranscriptionText = "done";
                  i.errorMessage = "Failed";
              }),
         StageState::error("Failed")},
        {"streaming with live text",
         with(recording(0.5),
              [](auto& i) {
                  // Level 0.5 alone would give the loud tier, so this row shows that live text
                  // wins over the level.
                  i.isStreaming = true;
                  i.partialTranscriptText = "hello there";
              }),
         StageState::streaming("hello there")},
        {"streaming with empty live text falls back to the level",
         with(recording(0.5),
              [](auto& i) {
                  i.isStreaming = true;
                  i.partialTranscriptText = "";
              }),
         StageState::active(AudioTier::loud)},
        {"live text without streaming is not shown",
         with(recording(0.02), [](auto& i) { i.partialTranscriptText = "hello"; }),
         StageState::listening()},
        {"transcribing without any text",
         with({},
              [](auto& i) {
                  // An empty partial text counts as no text here, whereas an empty final text in
                  // the last row is kept as finalizing("").
                  i.isTranscribing = true;
                  i.partialTranscriptText = "";
              }),
         StageState::finalizing()},
        {"transcribing shows the final text first",
         with({},
              [](auto& i) {
                  i.isTranscribing = true;
                  i.lastTranscriptionText = "final";
                  i.partialTranscriptText = "partial";
              }),
         StageState::finalizing("final")},
        {"transcribing shows the partial text when no final one",
         with({},
              [](auto& i) {
                  i.isTranscribing = true;
                  i.partialTranscriptText = "partial";
              }),
         StageState::finalizing("partial")},
        {"transcribing while still recording",
         with(recording(0.9), [](auto& i) { i.isTranscribing = true; }), StageState::finalizing()},
        {"prewarming while recording is recording",
         with(recording(0.0), [](auto& i) { i.isPrewarming = true; }), StageState::armed()},
        {"prewarming while not recording", with({}, [](auto& i) { i.isPrewarming = true; }),
         StageState::finalizing()},
        {"the final text after a dictation, even empty",
         with({}, [](auto& i) { i.lastTranscriptionText = ""; }), StageState::finalizing("")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stageState(c.input), c.expected) << c.name;
    }
}

TEST(NotchStage, FinalizingWithAndWithoutTextDiffer) {
    EXPECT_EQ(StageState::finalizing(), StageState::finalizing());
    // The difference is visible: at a screen width of 1920, finalizing without text is 48 wide,
    // with an empty text 960.
    EXPECT_NE(StageState::finalizing(), StageState::finalizing(""));
    EXPECT_NE(StageState::active(AudioTier::normal), StageState::active(AudioTier::loud));
    EXPECT_EQ(audioTierFromRaw(2), AudioTier::loud);
    // Raw values outside the tiers, on either side, give nullopt rather than an invalid enum
    // value.
    EXPECT_EQ(audioTierFromRaw(3), std::nullopt);
    EXPECT_EQ(audioTierFromRaw(-1), std::nullopt);
}

TEST(NotchStage, WidthAndLookFollowTheStage) {
    using namespace OverlayColors;
    struct Case {
        StageState stage;
        double width;
        OverlayColor dot;
        // Empty when the stage fixes no opacity, as for listening, whose dot pulses over time
        // through listeningDotOpacity.
        std::optional<double> dotOpacity;
        double glowAlpha, borderAlpha, r1, r2;
        bool bars;
        StageAppearance::Text text;
    };
    using T = StageAppearance::Text;
    const std::vector<Case> cases{
        {StageState::active(AudioTier::quiet), 100, red, 1.0, 0.15, 0.1, 2, 4, true, T::none},
        {StageState::active(AudioTier::normal), 100, red, 1.0, 0.35, 0.3, 6, 12, true, T::none},
        {StageState::active(AudioTier::loud), 100, red, 1.0, 0.6, 0.5, 12, 24, true, T::none},
        {StageState::streaming("x"), 960, green, 1.0, 0.25, 0.3, 4, 8, true, T::live},
        {StageState::finalizing("x"), 960, blue, 1.0, 0.25, 0.3, 4, 8, false, T::revealed},
        {StageState::finalizing(""), 960, blue, 1.0, 0.25, 0.3, 4, 8, false, T::revealed},
        {StageState::finalizing(), 48, blue, 1.0, 0.25, 0.3, 4, 8, false, T::none},
        {StageState::error("e"), 960, orange, 1.0, 0.3, 0.3, 4, 8, false, T::revealed},
        {StageState::armed(), 100, red, 0.6, 0, 0.06, 0, 0, true, T::none},
        {StageState::listening(), 100, red, std::nullopt, 0, 0.06, 0, 0, true, T::none},
        {StageState::idle(), 48, clear, 0.0, 0, 0.06, 0, 0, false, T::none},
    };
    for (const auto& c : cases) {
        const auto a = stageAppearance(c.stage);
        // The three active rows share one kind, so the traced number alone doesn't tell which tier
        // failed.
        SCOPED_TRACE(static_cast<int>(c.stage.kind));
        // Stages that show text take half the screen, 1920 / 2 = 960; the other widths are fixed.
        EXPECT_EQ(capsuleWidth(c.stage, 1920), c.width);
        EXPECT_EQ(a.dotColor, c.dot);
        EXPECT_EQ(a.dotOpacity, c.dotOpacity);
        EXPECT_DOUBLE_EQ(a.glowColor.alpha, c.glowAlpha);
        EXPECT_DOUBLE_EQ(a.borderColor.alpha, c.borderAlpha);
        EXPECT_EQ(a.innerGlowRadius, c.r1);
        EXPECT_EQ(a.outerGlowRadius, c.r2);
        EXPECT_EQ(a.showsBars, c.bars);
        EXPECT_EQ(a.text, c.text);
    }
    EXPECT_EQ(stageAppearance(StageState::idle()).opacity, 0);
    EXPECT_EQ(stageAppearance(StageState::idle()).scale, 0.8);
    EXPECT_EQ(stageAppearance(StageState::armed()).scale, 0.98);
    // Both values fit 0.5 + 0.3 sin(2t): the sine is 1 at pi/4, giving 0.8, and -1 at 3pi/4,
    // giving 0.2.
    EXPECT_NEAR(listeningDotOpacity(std::numbers::pi / 4), 0.8, 1e-9);
    EXPECT_NEAR(listeningDotOpacity(3 * std::numbers::pi / 4), 0.2, 1e-9);
}

TEST(NotchStage, CapsuleSitsBelowTheReservedTopStrip) {
    // Without a reserved strip, or with a negative height, the inset falls back to 28; a strip of
    // 32 gets 4 more, 36.
    EXPECT_EQ(topInset(0), 28);
    EXPECT_EQ(topInset(-3), 28);
    EXPECT_EQ(topInset(32), 36);
}

// Heights at the two extremes of the wave (w = 0 and w = 1) for a level.
struct BarCase {
    double level;
    double low, high;
};

TEST(OverlayWaveform, BarHeightsFollowTheLevel) {
    // Bar 0 has phase 0: at 5t = -pi/2 it is at its lowest, at 5t = pi/2 at its highest.
    const double lowest = -std::numbers::pi / 10, highest = std::numbers::pi / 10;
    // From 0.01 up, the rows fit a low of 3 + 4.5 * level and a high of 3 + 15 * level: level 1
    // gives 7.5 and 18. Below 0.01 the level no longer matters and the bars swing between 3 and
    // 5.7, so the peak drops to 3.15 on reaching the threshold.
    for (const auto& c :
         std::vector<BarCase>{{0, 3, 5.7}, {0.01, 3.045, 3.15}, {1, 7.5, 18}, {0.0099, 3, 5.7}}) {
        EXPECT_NEAR(barHeights(c.level, false, lowest)[0], c.low, 1e-9) << c.level;
        EXPECT_NEAR(barHeights(c.level, false, highest)[0], c.high, 1e-9) << c.level;
    }
    // Neighbours are half a radian apart: bar 1 at t is bar 0 at t + 0.1.
    EXPECT_NEAR(barHeights(1, false, 0.3)[1], barHeights(1, false, 0.4)[0], 1e-9);
    // With the second argument true, the bars stay flat at 3 whatever the level or time.
    for (const double level : {0.0, 0.5, 1.0}) {
        for (const double h : barHeights(level, true, 12.3))
            EXPECT_EQ(h, 3) << level;
    }
    // A NaN height would fail this comparison too, so it also proves that the bad level doesn't
    // reach the bars.
    for (const double h : barHeights(std::numeric_limits<double>::quiet_NaN(), false, 0.7))
        EXPECT_GE(h, 3);
}

}  // namespace
}  // namespace dictova
