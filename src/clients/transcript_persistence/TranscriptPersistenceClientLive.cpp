#include "clients/transcript_persistence/TranscriptPersistenceClientLive.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <memory>
#include <system_error>

#include "core/files/AppFiles.h"
#include "core/files/FileMoves.h"

namespace dictova {
namespace fs = std::filesystem;

namespace {

bool isInside(const fs::path& candidate, const fs::path& folder) {
    auto c = candidate.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++c) {
        if (f->empty()) {
            continue;  // a trailing separator
        }
        if (c == candidate.end() || *c != *f) {
            return false;
        }
    }
    return c != candidate.end();
}

}  // namespace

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
    fs::create_directories(recordings);
    const fs::path destination = recordings / recordingFileName(environment_.secondsSince1970());
    FileMoves::moveFileNoReplace(audio, destination);
    Transcript saved = transcript;
    saved.audioPath = destination;
    return saved;
}

void TranscriptPersistenceClientLive::deleteAudio(const Transcript& transcript) const {
    const fs::path target = fs::absolute(transcript.audioPath);
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0) {
        throw fs::filesystem_error("cannot remove", target,
                                   std::error_code(errno, std::generic_category()));
    }
    // History entries come from a file that anyone could have edited: only recordings (plain
    // files or links inside the application folder) are ever removed.
    if (S_ISDIR(info.st_mode)) {
        throw fs::filesystem_error("cannot remove", target,
                                   std::make_error_code(std::errc::is_a_directory));
    }
    const fs::path folder = fs::canonical(environment_.applicationFolder());
    const fs::path resolved = fs::canonical(target.parent_path()) / target.filename();
    if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
        throw fs::filesystem_error("cannot remove", target,
                                   std::make_error_code(std::errc::operation_not_permitted));
    }
    if (!isInside(resolved, folder)) {
        throw fs::filesystem_error("refusing to remove a file outside the application folder",
                                   target,
                                   std::make_error_code(std::errc::operation_not_permitted));
    }
    fs::remove(target);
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
