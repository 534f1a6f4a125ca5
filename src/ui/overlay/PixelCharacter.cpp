/*
 * Decides what the capsule's animal shows, without drawing it or keeping any state. The audio tier
 * and two flags pick an animation, the animation gives frame numbers and a step time, and a frame
 * number becomes a rectangle in the sprite sheet. The frame numbers are fixed here, so they rely
 * on each sheet keeping its poses in the same columns.
 */
#include "ui/overlay/PixelCharacter.h"

namespace dictova {

std::string_view rawValue(PixelCharacter character) {
    switch (character) {
        case PixelCharacter::leopardCat:
            return "leopard_cat";
        case PixelCharacter::muntjac:
            return "muntjac";
        case PixelCharacter::blueMagpie:
            return "blue_magpie";
        case PixelCharacter::blackBear:
            return "black_bear";
    }
    return {};
}

std::optional<PixelCharacter> pixelCharacterFromRaw(std::string_view raw) {
    for (const PixelCharacter character : allPixelCharacters) {
        if (rawValue(character) == raw)
            return character;
    }
    return std::nullopt;
}

CharacterAnimation characterAnimation(std::optional<AudioTier> audioTier, bool isTranscribing,
                                      bool reduceMotion) {
    // The order of these tests is the precedence: reduced motion wins even while transcribing, and
    // transcribing wins over the audio tier.
    if (reduceMotion)
        return CharacterAnimation::idle;
    if (isTranscribing)
        return CharacterAnimation::think;
    if (audioTier == AudioTier::normal)
        return CharacterAnimation::walk;
    if (audioTier == AudioTier::loud)
        return CharacterAnimation::run;
    return CharacterAnimation::idle;
}

FrameSequence frameSequence(CharacterAnimation animation) {
    using namespace std::chrono_literals;
    switch (animation) {
        case CharacterAnimation::idle:
            return {{0}, 0ms};
        case CharacterAnimation::walk:
            return {{1, 2}, 250ms};
        case CharacterAnimation::run:
            return {{3, 4, 5}, 125ms};
        case CharacterAnimation::think:
            return {{6}, 0ms};
    }
    return {{0}, 0ms};
}

std::optional<FrameRect> frameRect(int sheetWidth, int sheetHeight, int frameCount, int frame) {
    if (frameCount <= 0 || sheetHeight <= 0 || frame < 0)
        return std::nullopt;
    // Leftover columns at the right are dropped: a sheet 115 wide with 7 frames gives columns of
    // 16, and frame 3 starts at x = 48.
    const int width = sheetWidth / frameCount;
    if (width <= 0 || frame >= frameCount)
        return std::nullopt;
    return FrameRect{frame * width, 0, width, sheetHeight};
}

}  // namespace dictova
