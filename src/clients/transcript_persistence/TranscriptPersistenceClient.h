#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "arch/DependencyKeys.h"
#include "core/records/Transcript.h"

namespace dictova {

// Keeps the audio of finished dictations in the application's Recordings folder.
struct TranscriptPersistenceClient {
    static constexpr std::string_view key = DependencyKeys::transcriptPersistence;

    // Moves the recording into the Recordings folder and returns the transcript with
    // `audioPath` pointing there. Throws the file system's error; the recording then stays
    // where it was.
    std::function<Transcript(const Transcript& transcript, const std::filesystem::path& audio)>
        save;
    // Removes the transcript's recording. Throws the file system's error (a missing file too).
    std::function<void(const Transcript& transcript)> deleteAudio;

    static TranscriptPersistenceClient liveValue();
    // Touches no file: save hands the transcript back unchanged, deleteAudio does nothing.
    static TranscriptPersistenceClient testValue();
};

}  // namespace dictova
