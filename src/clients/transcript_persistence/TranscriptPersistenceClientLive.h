#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "clients/transcript_persistence/TranscriptPersistenceClient.h"

namespace dictova {

class TranscriptPersistenceClientLive {
  public:
    struct Environment {
        // The application's folder under the user's data folder, created on demand.
        std::function<std::filesystem::path()> applicationFolder;
        // Seconds since 1970, read once per save.
        std::function<double()> secondsSince1970;
    };

    TranscriptPersistenceClientLive();
    explicit TranscriptPersistenceClientLive(Environment environment);

    Transcript save(const Transcript& transcript, const std::filesystem::path& audio) const;
    void deleteAudio(const Transcript& transcript) const;

    TranscriptPersistenceClient client() const;

    // "1700000000.0", "1700000000.25": the shortest decimal that reads back to the same
    // number, always with a fraction and never in exponent form, plus ".wav".
    static std::string recordingFileName(double secondsSince1970);

  private:
    Environment environment_;
};

}  // namespace dictova
