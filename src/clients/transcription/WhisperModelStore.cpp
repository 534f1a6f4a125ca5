/*
 * Maps Whisper model names to folders on disk and judges from the files found there whether a
 * model is complete, incomplete or absent. Checking, choosing a file to load and deleting all
 * start from the same path function, which creates the base folder on first use. That base folder
 * is the only thing remembered, under the mutex; everything else is read from disk on each call,
 * so an answer can be outdated once a download or deletion runs alongside it.
 */
#include "clients/transcription/WhisperModelStore.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include "clients/speech_models/SpeechModelCache.h"
#include "core/log/DictovaLog.h"
#include "engines/hub/HubRepository.h"
#include "engines/hub/WhisperModelRepository.h"

namespace dictova {

namespace fs = std::filesystem;

namespace {

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) {
        if (!text.empty()) {
            text += ", ";
        }
        text += name;
    }
    return text;
}

// Looks at the entry itself without following links, so a symbolic link does not count as a file.
// Without a size only the type is checked, and an empty file passes.
bool isRegularFileOfSize(const fs::path& file, std::optional<std::uint64_t> size) {
    std::error_code error;
    const auto status = fs::symlink_status(file, error);
    if (error || !fs::is_regular_file(status)) {
        return false;
    }
    if (!size) {
        return true;
    }
    const auto actual = fs::file_size(file, error);
    return !error && actual == *size;
}

}  // namespace

WhisperModelStore::WhisperModelStore(std::function<fs::path()> applicationFolder)
    : applicationFolder_(std::move(applicationFolder)) {}

// Keeps the name a single path component: "a/b.c" becomes "a_b_c". Names that differ only in these
// characters share one folder.
std::string WhisperModelStore::sanitizedName(std::string_view modelName) {
    std::string name(modelName);
    std::replace_if(
        name.begin(), name.end(), [](char c) { return c == '.' || c == '/' || c == '\\'; }, '_');
    return name;
}

fs::path WhisperModelStore::modelsBaseFolder() {
    std::lock_guard lock(mutex_);
    if (modelsBaseFolder_) {
        return *modelsBaseFolder_;
    }
    try {
        const auto folder = applicationFolder_() / "models";
        fs::create_directories(folder);
        // Set only once the directories exist, so a failed attempt is tried again by the next
        // call.
        modelsBaseFolder_ = folder;
        return folder;
    } catch (const std::exception& error) {
        throw std::runtime_error(std::string("Could not create Application Support folder: ") +
                                 error.what());
    }
}

// Splits the repository at its first slash, giving base folder, owner, repository and model as
// nested folders. Throws when the base folder cannot be created.
fs::path WhisperModelStore::modelPath(std::string_view modelName) {
    const std::string_view repository = WhisperModelRepository::defaultRepository;
    const auto slash = repository.find('/');
    return modelsBaseFolder() / std::string(repository.substr(0, slash)) /
           std::string(repository.substr(slash + 1)) / sanitizedName(modelName);
}

ModelHealthStatus WhisperModelStore::health(std::string_view modelName) {
    // An empty name would otherwise resolve to the repository folder that the models share.
    if (sanitizedName(modelName).empty()) {
        return ModelHealthStatus::notDownloaded();
    }
    fs::path folder;
    try {
        folder = modelPath(modelName);
    } catch (const std::exception&) {
        return ModelHealthStatus::notDownloaded();
    }
    std::error_code error;
    if (!fs::exists(fs::symlink_status(folder, error))) {
        return ModelHealthStatus::notDownloaded();
    }
    std::vector<std::string> entries;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        entries.push_back(it->path().filename().string());
    }
    if (error || entries.empty()) {
        return ModelHealthStatus::notDownloaded();
    }

    // Without a manifest only the model file itself is expected, and with no size known its
    // presence is enough.
    const auto manifest = HubRepository::readManifest(folder);
    std::vector<HubFileRecord> expected =
        manifest ? *manifest
                 : std::vector<HubFileRecord>{
                       {WhisperModelRepository::modelFileName(modelName), std::nullopt}};
    std::vector<std::string> missing;
    for (const auto& file : expected) {
        if (!isRegularFileOfSize(folder / file.path, file.size)) {
            missing.push_back(file.path);
        }
    }
    bool unfinished = false;
    // Separates a partly present model from a folder holding only unrelated files, which is
    // reported as not downloaded.
    bool modelLike = manifest.has_value();
    for (const auto& entry : entries) {
        // A download that did not finish, or a file that failed the engine's check.
        using SpeechModelCache::damagedSuffix;
        const std::string_view marker = entry.ends_with(".part")         ? ".part"
                                        : entry.ends_with(damagedSuffix) ? damagedSuffix
                                                                         : "";
        // A leftover marks the model incomplete even when the finished file lies beside it. For
        // "model.bin.part", 14 characters less 5 leave "model.bin", which is added unless the
        // check above already listed it.
        if (!marker.empty()) {
            unfinished = true;
            const auto target = entry.substr(0, entry.size() - marker.size());
            if (std::find(missing.begin(), missing.end(), target) == missing.end()) {
                missing.push_back(target);
            }
        }
        modelLike = modelLike || entry.ends_with(".bin") || entry.ends_with(".part") ||
                    entry == HubRepository::manifestFileName;
    }
    if (missing.empty() && !unfinished) {
        return ModelHealthStatus::downloaded();
    }
    if (modelLike) {
        // Must come before the return, which moves the list away.
        DictovaLog::models().error("Model %s incomplete, missing: %s", std::string(modelName),
                                   joined(missing));
        return ModelHealthStatus::incomplete(std::move(missing));
    }
    return ModelHealthStatus::notDownloaded();
}

std::optional<fs::path> WhisperModelStore::modelFile(std::string_view modelName) {
    fs::path folder;
    try {
        folder = modelPath(modelName);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const auto preferred = folder / WhisperModelRepository::modelFileName(modelName);
    if (isRegularFileOfSize(preferred, std::nullopt)) {
        return preferred;
    }
    std::optional<fs::path> best;
    std::uintmax_t bestSize = 0;
    auto consider = [&](const fs::path& file) {
        std::error_code error;
        if (file.extension() != ".bin" || !isRegularFileOfSize(file, std::nullopt)) {
            return;
        }
        const auto size = fs::file_size(file, error);
        // The first candidate is taken even at zero bytes; later ones must be strictly larger.
        // Sizes 40, 75, 75 select the first 75.
        if (!error && (!best || size > bestSize)) {
            best = file;
            bestSize = size;
        }
    };
    if (const auto manifest = HubRepository::readManifest(folder)) {
        for (const auto& file : *manifest) {
            consider(folder / file.path);
        }
    }
    if (!best) {
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            consider(it->path());
        }
    }
    return best;
}

// A folder that does not exist counts as already deleted. If removal in one go fails, the entries
// are removed singly, so as much as possible is gone before an error reaches the caller.
void WhisperModelStore::deleteFolder(std::string_view modelName) {
    const auto folder = modelPath(modelName);
    const std::string name(modelName);
    std::error_code error;
    if (!fs::exists(fs::symlink_status(folder, error))) {
        return;
    }
    fs::remove_all(folder, error);
    if (!error) {
        DictovaLog::models().info("Deleted model %s", name);
        return;
    }
    DictovaLog::models().error("Bulk delete failed for %s, trying item-by-item: %s", name,
                               error.message());
    std::error_code listing;
    // Collected first, so that nothing is deleted while the directory is being iterated.
    std::vector<fs::path> items;
    for (fs::directory_iterator it(folder, listing), end; !listing && it != end;
         it.increment(listing)) {
        items.push_back(it->path());
    }
    for (const auto& item : items) {
        // Dropped so that one stubborn item does not keep the rest from being removed; the final
        // remove fails if anything is left.
        std::error_code ignored;
        fs::remove_all(item, ignored);
    }
    fs::remove(folder);  // throws the second error
    DictovaLog::models().info("Deleted model %s", name);
}

}  // namespace dictova
