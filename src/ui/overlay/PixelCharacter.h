// The small animal at the right end of the capsule: which one, and which frames of its sprite
// sheet it shows for the capsule's stage.
#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <string_view>
#include <vector>

#include "ui/overlay/NotchStage.h"

namespace dictova {

enum class PixelCharacter { leopardCat, muntjac, blueMagpie, blackBear };

inline constexpr std::array<PixelCharacter, 4> allPixelCharacters{
    PixelCharacter::leopardCat, PixelCharacter::muntjac, PixelCharacter::blueMagpie,
    PixelCharacter::blackBear};

// Also the name of the character's sprite sheet resource (type "png").
std::string_view rawValue(PixelCharacter character);
std::optional<PixelCharacter> pixelCharacterFromRaw(std::string_view raw);

enum class CharacterAnimation { idle, walk, run, think };

CharacterAnimation characterAnimation(std::optional<AudioTier> audioTier, bool isTranscribing,
                                      bool reduceMotion);

// A still pose is a one-frame list; a moving one cycles its frames, one per step.
struct FrameSequence {
    std::vector<int> frames;
    std::chrono::milliseconds step{0};
    bool moves() const { return frames.size() > 1; }
    // The frame shown after `ticks` steps since the animation started.
    int frameAt(long ticks) const { return frames[static_cast<size_t>(ticks) % frames.size()]; }
};

FrameSequence frameSequence(CharacterAnimation animation);

// The sheet's column holding `frame`: w = sheetWidth / frameCount (integer part), the full
// height. None when the sheet cannot hold a frame (w is 0), the frame lies outside it, or
// frameCount is not positive.
struct FrameRect {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const FrameRect&, const FrameRect&) = default;
};
std::optional<FrameRect> frameRect(int sheetWidth, int sheetHeight, int frameCount, int frame);

}  // namespace dictova
