// The four feedback sounds. The raw value names the sound's resource file as well
// ("sounds/startRecording.mp3").
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <type_traits>

#include "core/values/RawValueLookup.h"

namespace dictova {

// Each enumerator also needs a place in allSoundEffects and a case in rawValue, because both are
// written out by hand.
enum class SoundEffect { pasteTranscript, startRecording, stopRecording, cancel };

// fromRawValue searches this list, so an effect left out of it cannot be found by name. The size
// is fixed at 4 and has to grow with the enum.
inline constexpr std::array<SoundEffect, 4> allSoundEffects{
    SoundEffect::pasteTranscript, SoundEffect::startRecording, SoundEffect::stopRecording,
    SoundEffect::cancel};

constexpr std::string_view rawValue(SoundEffect effect) {
    switch (effect) {
        case SoundEffect::pasteTranscript:
            return "pasteTranscript";
        case SoundEffect::startRecording:
            return "startRecording";
        case SoundEffect::stopRecording:
            return "stopRecording";
        case SoundEffect::cancel:
            return "cancel";
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer.
    return "cancel";
}

// The unnamed tag parameter only picks the overload: functions that differ in return type alone
// could not share this name.
constexpr std::optional<SoundEffect> fromRawValue(std::type_identity<SoundEffect>,
                                                  std::string_view raw) {
    return caseWithRawValue(allSoundEffects, raw);
}

}  // namespace dictova
