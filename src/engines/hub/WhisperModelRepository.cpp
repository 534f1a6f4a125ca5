/*
 * Lists the ggml models at the top of a hub repository and fetches one of them by name. A download
 * takes a fresh listing first, looks for the exact name in it, then puts the file and its manifest
 * into a temporary folder. The caller gets that folder once both are complete.
 */
#include "engines/hub/WhisperModelRepository.h"

#include <system_error>

#include "core/values/DomainError.h"
#include "engines/hub/HubRepository.h"

namespace dictova::WhisperModelRepository {

namespace fs = std::filesystem;

std::string modelFileName(std::string_view name) {
    return "ggml-" + std::string(name) + ".bin";
}

std::vector<ModelFile> fetchModelList(std::stop_token stop) {
    std::vector<ModelFile> models;
    for (const auto& entry : HubRepository::listFiles(defaultRepository, false, std::move(stop))) {
        const std::string_view path = entry.path;
        // Nine is the length of "ggml-" plus ".bin", so "ggml-.bin", which would leave an empty
        // name, is passed over.
        if (entry.type != "file" || path.find('/') != std::string_view::npos ||
            !path.starts_with("ggml-") || !path.ends_with(".bin") || path.size() <= 9) {
            continue;
        }
        ModelFile model{std::string(path.substr(5, path.size() - 9)), entry.path, std::nullopt};
        // A missing or negative size leaves the field empty, so the unsigned cast never turns -1
        // into a huge number.
        if (entry.size && *entry.size >= 0) {
            model.size = static_cast<std::uint64_t>(*entry.size);
        }
        models.push_back(std::move(model));
    }
    return models;
}

fs::path download(std::string_view name, const fs::path& destination,
                  const std::function<void(double)>& onFraction, std::stop_token stop) {
    const auto models = fetchModelList(stop);
    const ModelFile* found = nullptr;
    for (const auto& model : models) {
        if (model.name == name) {
            found = &model;
            break;
        }
    }
    if (found == nullptr) {
        throw DomainError(std::string(HubRepository::errorDomain), HubRepository::noModelFilesCode,
                          "No model files found in " + std::string(defaultRepository));
    }
    const auto folder = HubRepository::makeTemporaryFolder(destination);
    try {
        const auto expected = found->size;
        HubRepository::downloadFile(
            defaultRepository, found->file, expected, folder / found->file,
            [&](std::uint64_t received) {
                // Without a known size above zero there is nothing to divide by, and the caller
                // sees just the final 1.0.
                if (onFraction && expected && *expected > 0) {
                    onFraction(std::min(
                        1.0, static_cast<double>(received) / static_cast<double>(*expected)));
                }
            },
            stop);
        // The size is read from disk, since the listing may have given none.
        HubRepository::writeManifest(folder, {{found->file, fs::file_size(folder / found->file)}});
        if (onFraction) {
            onFraction(1.0);
        }
    } catch (...) {
        std::error_code ignored;
        // A failed cleanup ends up in `ignored`, so the first error is the one rethrown.
        fs::remove_all(folder, ignored);
        throw;
    }
    return folder;
}

}  // namespace dictova::WhisperModelRepository
