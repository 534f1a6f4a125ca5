/*
 * Adds up the file sizes in the model folders and works out which folder a model name belongs to.
 * computeStorageInfo finds the application-support folder first, since the model paths hang from
 * it, then sums three directorySize walks and asks the file system for the free space. Without
 * that folder both figures stay 0, while a failed free-space query leaves the model bytes
 * standing.
 */
#include "features/settings/model_download/StorageInfo.h"

#include <system_error>

#include "clients/speech_models/SpeechModelCache.h"
#include "core/files/AppFiles.h"
#include "core/log/DictovaLog.h"
#include "core/records/ParakeetModel.h"
#include "core/records/Qwen3Model.h"

namespace dictova::StorageInfo {
namespace fs = std::filesystem;

namespace {

bool isHidden(const fs::path& path) {
    // filename() is empty for a path that ends in a slash, hence the test before front().
    const std::string name = path.filename().string();
    return !name.empty() && name.front() == '.';
}

bool isBuiltInModel(const std::string& name) {
    return parakeetModelFromRawValue(name).has_value() || qwen3ModelFromRawValue(name).has_value();
}

}  // namespace

std::uint64_t directorySize(const fs::path& folder) {
    std::error_code error;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied,
                                        error);
    if (error) {
        return 0;
    }
    std::uint64_t total = 0;
    for (const fs::recursive_directory_iterator end; it != end; it.increment(error)) {
        if (error) {
            // The entry that could not be read is skipped; the walk goes on with the next one.
            error.clear();
            continue;
        }
        // Only entries met on the walk are tested, not `folder` itself, so a hidden folder passed
        // in is still measured.
        if (isHidden(it->path())) {
            // Skipping the entry alone is not enough: the next increment would still enter a
            // hidden folder and count what lies in it.
            it.disable_recursion_pending();
            continue;
        }
        // symlink_status: a link is not a regular file, whatever it points at.
        std::error_code statusError;
        const auto status = it->symlink_status(statusError);
        if (statusError || !fs::is_regular_file(status)) {
            continue;
        }
        const auto size = it->file_size(statusError);
        if (!statusError) {
            total += size;
        }
    }
    return total;
}

fs::path engineModelFolder(const fs::path& applicationSupport) {
    return applicationSupport / SpeechModelCache::downloadVendorDir;
}

fs::path modelFolder(const fs::path& applicationSupport, const std::string& modelName) {
    if (isBuiltInModel(modelName)) {
        return engineModelFolder(applicationSupport);
    }
    return applicationSupport / std::string(DictovaCoreConstants::bundleIdentifier) / "models";
}

Figures computeStorageInfo() {
    Figures figures;
    fs::path support;
    try {
        support = AppFiles::userApplicationSupportDirectory();
    } catch (const std::exception&) {
        return figures;
    }
    const fs::path app = support / std::string(DictovaCoreConstants::bundleIdentifier);
    figures.modelsBytes = directorySize(engineModelFolder(support)) +
                          directorySize(app / "models") + directorySize(app / "llm-models");
    try {
        std::error_code error;
        const auto space = fs::space(AppFiles::homeDirectory(), error);
        // The library marks a value it could not determine with -1, which as an unsigned number
        // would read as about 18 exabytes free.
        if (!error && space.available != static_cast<std::uintmax_t>(-1)) {
            figures.diskAvailable = space.available;
        }
    } catch (const std::exception&) {
        // No home folder: nothing to measure.
    }
    return figures;
}

}  // namespace dictova::StorageInfo
