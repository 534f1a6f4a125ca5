// The dependency keys of the clients, in one place. A client record names its key
// with `static constexpr std::string_view key = DependencyKeys::soundEffects;`.
#pragma once

#include <array>
#include <string_view>

namespace dictova::DependencyKeys {

inline constexpr std::string_view transcription = "transcription";
inline constexpr std::string_view recording = "recording";
inline constexpr std::string_view pasteboard = "pasteboard";
inline constexpr std::string_view keyEventMonitor = "keyEventMonitor";
inline constexpr std::string_view permissions = "permissions";
inline constexpr std::string_view soundEffects = "soundEffects";
inline constexpr std::string_view aiEnhance = "aiEnhance";
inline constexpr std::string_view cloudTranscription = "cloudTranscription";
inline constexpr std::string_view streamingTranscription = "streamingTranscription";
inline constexpr std::string_view systemTranscription = "systemTranscription";
inline constexpr std::string_view localLLM = "localLLM";
inline constexpr std::string_view appleIntelligence = "appleIntelligence";
inline constexpr std::string_view keychain = "keychain";
inline constexpr std::string_view sleepManagement = "sleepManagement";
inline constexpr std::string_view transcriptPersistence = "transcriptPersistence";

inline constexpr std::array<std::string_view, 15> clients = {
    transcription,
    recording,
    pasteboard,
    keyEventMonitor,
    permissions,
    soundEffects,
    aiEnhance,
    cloudTranscription,
    streamingTranscription,
    systemTranscription,
    localLLM,
    appleIntelligence,
    keychain,
    sleepManagement,
    transcriptPersistence,
};

// Clients of the Linux port that the list above does not name.
inline constexpr std::string_view frontmostApplication = "frontmostApplication";
inline constexpr std::string_view applicationTerminator = "applicationTerminator";
inline constexpr std::string_view appEvents = "appEvents";
inline constexpr std::string_view audioPlayer = "audioPlayer";

// The entries that are not clients.
inline constexpr std::string_view clock = "clock";
inline constexpr std::string_view uuid = "uuid";
inline constexpr std::string_view now = "now";
inline constexpr std::string_view interfaceTexts = "interfaceTexts";

}  // namespace dictova::DependencyKeys
