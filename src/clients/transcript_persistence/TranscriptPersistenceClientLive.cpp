#include "clients/transcript_persistence/TranscriptPersistenceClientLive.h"

#include <charconv>
#include <memory>

#include "core/files/AppFiles.h"
#include "core/files/FileMoves.h"

namespace dictova {
namespace fs = std::filesystem;

TranscriptPersistenceClientLive::TranscriptPersistenceClientLive()
    : TranscriptPersistenceClientLive(Environment{}) {}

TranscriptPersistenceClientLive::TranscriptPersistenceClientLive(Environment environment)
    : environment_(std::move(environment)) {
    if (!environment_.applicationFolder) {
        environment_.applicationFolder = [] { return AppFiles::applicationSupportDirectory(); };
    }
    if (!environment_.secondsSince1970) {
        environment_.secondsSince1970 = [] { return Date::now().unix(); };
    }
}

std::string TranscriptPersistenceClientLive::recordingFileName(double secondsSince1970) {
    char buffer[64];
    auto result =
        std::to_chars(buffer, buffer + sizeof buffer, secondsSince1970, std::chars_format::fixed);
    std::string name(buffer, result.ptr);
    if (name.find('.') == std::string::npos) {
        name += ".0";
    }
    return name + ".wav";
}

Transcript TranscriptPersistenceClientLive::save(const Transcript& transcript,
                                                 const fs::path& audio) const {
    const fs::path recordings =
        environment_.applicationFolder() / std::string(AppFiles::recordingsFolderName);
    AppFiles::createPrivateDirectories(recordings);
    const fs::path destination = recordings / recordingFileName(environment_.secondsSince1970());
    FileMoves::moveFileNoReplace(audio, destination);
    Transcript saved = transcript;
    saved.audioPath = destination;
    return saved;
}

void TranscriptPersistenceClientLive::deleteAudio(const Transcript& transcript) const {
    AppFiles::removeRecording(
        transcript.audioPath,
        environment_.applicationFolder() / std::string(AppFiles::recordingsFolderName));
}

TranscriptPersistenceClient TranscriptPersistenceClientLive::client() const {
    auto live = std::make_shared<TranscriptPersistenceClientLive>(*this);
    TranscriptPersistenceClient client;
    client.save = [live](const Transcript& transcript, const fs::path& audio) {
        return live->save(transcript, audio);
    };
    client.deleteAudio = [live](const Transcript& transcript) { live->deleteAudio(transcript); };
    return client;
}

TranscriptPersistenceClient TranscriptPersistenceClient::liveValue() {
    return TranscriptPersistenceClientLive().client();
}

TranscriptPersistenceClient TranscriptPersistenceClient::inert() {
    TranscriptPersistenceClient client;
    client.save = [](const Transcript& transcript, const fs::path&) { return transcript; };
    client.deleteAudio = [](const Transcript&) {};
    return client;
}

}  // namespace dictova
