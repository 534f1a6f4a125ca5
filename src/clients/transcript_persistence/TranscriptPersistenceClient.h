#pragma once

#include <filesystem>
#include <string_view>

#include "arch/DependencyKeys.h"
#include "arch/Operation.h"
#include "core/records/Transcript.h"

namespace dictova {

// Keeps the audio of finished dictations in the application's Recordings folder.
struct TranscriptPersistenceClient {
    static constexpr std::string_view key = DependencyKeys::transcriptPersistence;

    // Moves the recording into the Recordings folder and returns the transcript with
    // `audioPath` pointing there. Throws the file system's error; the recording then stays
    // where it was.
    Operation<Transcript(const Transcript& transcript, const std::filesystem::path& audio)> save{
        "TranscriptPersistenceClient.save"};
    // Removes the transcript's recording, only ever a file directly inside Recordings. Throws
    // the file system's error (a missing file too) and refuses anything else by throwing.
    Operation<void(const Transcript& transcript)> deleteAudio{
        "TranscriptPersistenceClient.deleteAudio"};

    static TranscriptPersistenceClient liveValue();
    // Every operation unimplemented.
    static TranscriptPersistenceClient testValue() { return {}; }
    // Touches no file: save hands the transcript back unchanged, deleteAudio does nothing.
    static TranscriptPersistenceClient inert();
};

}  // namespace dictova
