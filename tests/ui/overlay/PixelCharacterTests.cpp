/*
 * Checks the overlay's plain logic without opening a window: which animation a stage gives, which
 * sheet column a frame occupies, how much text has appeared, which screen holds the pointer and
 * how a spring moves. Time is passed in as clock points or step lengths, so nothing waits and
 * results are exact. TextReveal and Spring keep state between calls, so the order of the calls in
 * their tests matters; the other checks are table lookups or pure functions.
 */
#include <gtest/gtest.h>

#include "ui/common/Spring.h"
#include "ui/overlay/PixelCharacter.h"
#include "ui/overlay/ScreenChoice.h"
#include "ui/overlay/TextReveal.h"

namespace dictova {
namespace {

using namespace std::chrono_literals;
using Anim = CharacterAnimation;

TEST(PixelCharacter, RawValuesNameTheSheets) {
    // Round trip over the whole character list: a character whose raw string does not map back to
    // it fails here.
    for (const auto character : allPixelCharacters) {
        EXPECT_EQ(pixelCharacterFromRaw(rawValue(character)), character);
    }
    EXPECT_EQ(rawValue(PixelCharacter::blueMagpie), "blue_magpie");
    EXPECT_EQ(pixelCharacterFromRaw("Muntjac"), std::nullopt);
    EXPECT_EQ(pixelCharacterFromRaw(""), std::nullopt);
}

TEST(PixelCharacter, AnimationFollowsTheStage) {
    struct Case {
        std::optional<AudioTier> tier;
        bool transcribing, reduceMotion;
        Anim expected;
    };
    // Reduced motion wins over everything, then transcribing, then the audio tier: loud while
    // transcribing gives think, and transcribing with reduced motion gives idle.
    for (const auto& c : std::vector<Case>{
             {std::nullopt, false, false, Anim::idle},
             {AudioTier::quiet, false, false, Anim::idle},
             {AudioTier::normal, false, false, Anim::walk},
             {AudioTier::loud, false, false, Anim::run},
             {std::nullopt, true, false, Anim::think},
             {AudioTier::loud, true, false, Anim::think},
             {std::nullopt, true, true, Anim::idle},
             {AudioTier::loud, false, true, Anim::idle},
         }) {
        EXPECT_EQ(characterAnimation(c.tier, c.transcribing, c.reduceMotion), c.expected);
    }
}

TEST(PixelCharacter, FrameSequencesOfWalkAndRun) {
    auto frames = [](Anim animation, int count) {
        std::vector<int> shown;
        const auto sequence = frameSequence(animation);
        for (int i = 0; i < count; ++i)
            shown.push_back(sequence.frameAt(i));
        return shown;
    };
    // The index grows without end and wraps inside the sequence: walk has two frames, so index 4
    // shows frame 1 again; run has three, so index 6 shows frame 3.
    EXPECT_EQ(frames(Anim::walk, 5), (std::vector<int>{1, 2, 1, 2, 1}));
    EXPECT_EQ(frames(Anim::run, 7), (std::vector<int>{3, 4, 5, 3, 4, 5, 3}));
    EXPECT_EQ(frames(Anim::idle, 3), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(frames(Anim::think, 2), (std::vector<int>{6, 6}));
    EXPECT_EQ(frameSequence(Anim::walk).step, 250ms);
    EXPECT_EQ(frameSequence(Anim::run).step, 125ms);
    EXPECT_FALSE(frameSequence(Anim::think).moves());
}

TEST(PixelCharacter, FrameColumnsOfTheSheet) {
    EXPECT_EQ(frameRect(112, 16, 7, 3), (FrameRect{48, 0, 16, 16}));
    // The frame width is a whole-number division: 100 / 7 gives 14, so frame 6 starts at 6 * 14 =
    // 84 and the last 2 pixels stay unused.
    EXPECT_EQ(frameRect(100, 16, 7, 6), (FrameRect{84, 0, 14, 16}));
    EXPECT_EQ(frameRect(6, 16, 7, 0), std::nullopt);  // narrower than the frame count
    EXPECT_EQ(frameRect(112, 16, 0, 0), std::nullopt);
    // Frames count from 0, so 6 is the last of seven.
    EXPECT_EQ(frameRect(112, 16, 7, 7), std::nullopt);
}

TEST(OverlayReveal, OneCharacterEveryThirtyMilliseconds) {
    const auto start = TextReveal::Clock::time_point{} + 10s;
    TextReveal reveal;
    reveal.start(100, false, start);
    EXPECT_EQ(reveal.revealedCount(start), 0u);
    EXPECT_EQ(reveal.revealedCount(start + 29ms), 0u);
    EXPECT_EQ(reveal.revealedCount(start + 30ms), 1u);
    EXPECT_EQ(reveal.revealedCount(start + 1500ms), 50u);
    // 2990 / 30 is 99 whole steps, one character short of 100.
    EXPECT_FALSE(reveal.isComplete(start + 2990ms));
    EXPECT_EQ(reveal.revealedCount(start + 3000ms), 100u);
    EXPECT_EQ(reveal.revealedCount(start + 60s), 100u);

    // A new text starts again from its first character.
    reveal.start(3, false, start + 1s);
    EXPECT_EQ(reveal.revealedCount(start + 1s + 45ms), 1u);

    reveal.start(0, false, start);
    EXPECT_TRUE(reveal.isComplete(start));

    // With the second argument true the whole text is there at the start time.
    reveal.start(40, true, start);
    EXPECT_EQ(reveal.revealedCount(start), 40u);
}

TEST(OverlayScreenChoice, FarEdgesBelongToTheNextScreen) {
    // Each area is x, y, width, height; the third lies left of the origin and covers x from -800
    // to -1.
    const std::vector<ScreenArea> screens{
        {0, 0, 1920, 1080}, {1920, 0, 1280, 1024}, {-800, 0, 800, 600}};
    struct Case {
        int x, y;
        std::optional<std::size_t> expected;
    };
    for (const auto& c : std::vector<Case>{
             {0, 0, 0},
             {1919, 1079, 0},
             {1920, 0, 1},  // the first screen's right edge is outside it
             {1920, 1023, 1},
             {100, 1080, std::nullopt},  // bottom edge, nothing below
             {-1, 10, 2},
             {-801, 10, std::nullopt},
             {5000, 5000, std::nullopt},
         }) {
        EXPECT_EQ(screenUnderPointer(screens, c.x, c.y), c.expected) << c.x << "," << c.y;
    }
    EXPECT_EQ(screenUnderPointer({}, 0, 0), std::nullopt);
}

TEST(OverlaySpring, SettlesOnItsTargetOrJumpsWithoutAnimation) {
    Spring spring(0.3, 0.7);
    spring.setTarget(48, false);
    EXPECT_EQ(spring.value(), 48);
    spring.setTarget(100, true);
    spring.step(0.05);
    EXPECT_GT(spring.value(), 48);
    EXPECT_LT(spring.value(), 100);
    spring.step(3);
    EXPECT_TRUE(spring.isSettled());
    // Exact equality: a settled spring holds the target itself, not a value close to it.
    EXPECT_EQ(spring.value(), 100);
}

}  // namespace
}  // namespace dictova
