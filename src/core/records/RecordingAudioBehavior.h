#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <type_traits>

namespace dictova {

// What happens to other audio while a recording runs. The raw strings are stored in the
// settings file, so they never change.
enum class RecordingAudioBehavior { pauseMedia, mute, doNothing };

inline constexpr std::array<RecordingAudioBehavior, 3> allRecordingAudioBehaviors{
    RecordingAudioBehavior::pauseMedia, RecordingAudioBehavior::mute,
    RecordingAudioBehavior::doNothing};

constexpr std::string_view rawValue(RecordingAudioBehavior value) {
    switch (value) {
        case RecordingAudioBehavior::pauseMedia:
            return "pauseMedia";
        case RecordingAudioBehavior::mute:
            return "mute";
        case RecordingAudioBehavior::doNothing:
            return "doNothing";
    }
    return "doNothing";
}

constexpr std::optional<RecordingAudioBehavior> fromRawValue(
    std::type_identity<RecordingAudioBehavior>, std::string_view raw) {
    for (auto candidate : allRecordingAudioBehaviors) {
        if (rawValue(candidate) == raw) {
            return candidate;
        }
    }
    return std::nullopt;
}

}  // namespace dictova
