/*
 * Finds, downloads, loads, runs and deletes the two Qwen3 variants. Each public operation on a
 * named model first turns the name into a variant, and manager_ holds the loaded engine.
 * ensureLoaded passes load() to that slot; load() fetches missing files into the default folder
 * and builds the engine, which transcribe later takes from the slot. Files that failed the
 * engine's check make a variant that is not loaded unavailable until a load replaces them.
 */
#include "clients/qwen3/Qwen3BackendLive.h"

#include <stdexcept>
#include <system_error>
#include <utility>

#include "clients/qwen3/Qwen3Error.h"
#include "clients/speech_models/SpeechModelCache.h"
#include "clients/speech_models/SpeechModelSteps.h"
#include "core/files/AppFiles.h"
#include "core/log/DictovaLog.h"
#include "engines/common/EngineError.h"
#include "engines/qwen3/Qwen3Engine.h"

namespace dictova {

namespace fs = std::filesystem;

namespace {

// Sent with every transcription, so the limit is the same however long the audio is.
constexpr int maximumNewTokens = 512;

}  // namespace

// logger_ is a reference chosen from configuration_, so configuration_ has to stay declared before
// it, and a logger passed in must outlive the backend.
Qwen3BackendLive::Qwen3BackendLive(Configuration configuration)
    : configuration_(std::move(configuration)),
      logger_(configuration_.logger ? *configuration_.logger : DictovaLog::qwen3()) {
    // Checked once here, so load() can call the download without testing it.
    if (!configuration_.download)
        throw std::invalid_argument("Qwen3BackendLive needs a model download");
}

Qwen3BackendLive::~Qwen3BackendLive() = default;

Qwen3ModelFiles Qwen3BackendLive::catalogue(Qwen3Model model) {
    // Sizes of both files together, as the model list (resources/models.json) gives them.
    switch (model) {
        case Qwen3Model::standard:
            // 1,992,294,400 bytes is 1900 MiB (1900 × 1,048,576); the lite total below is 1000
            // MiB.
            return {"ggml-org/Qwen3-ASR-0.6B-GGUF", "Qwen3-ASR-0.6B-f16.gguf",
                    "mmproj-Qwen3-ASR-0.6B-f16.gguf", 1'992'294'400};
        case Qwen3Model::lite:
            return {"ggml-org/Qwen3-ASR-0.6B-GGUF", "Qwen3-ASR-0.6B-Q8_0.gguf",
                    "mmproj-Qwen3-ASR-0.6B-Q8_0.gguf", 1'048'576'000};
    }
    return {};
}

// These names are part of the layout on disk, used for both the download folder and the search.
// Changing one would leave existing downloads unfound.
std::string_view Qwen3BackendLive::variantFolder(Qwen3Model model) {
    return model == Qwen3Model::lite ? "int8" : "f32";
}

// For `lite` the path ends in qwen3-asr-0.6b-coreml/int8, below the support folder and the vendor
// folder.
std::optional<fs::path> Qwen3BackendLive::defaultModelFolder(Qwen3Model model) const {
    const auto support = SpeechModelCache::applicationSupportPath();
    if (!support)
        return std::nullopt;
    return *support / SpeechModelCache::downloadVendorDir / modelFolderName / variantFolder(model);
}

// Roots are the outer loop, so every vendor folder under the first root comes before anything
// under the second. The order decides which copy isModelAvailable reports.
std::vector<fs::path> Qwen3BackendLive::candidateDirectories(Qwen3Model model) const {
    std::vector<fs::path> candidates;
    const std::string variant(variantFolder(model));
    for (const auto& root : SpeechModelCache::speechModelCacheRoots())
        for (const auto vendor : SpeechModelCache::vendorDirs)
            SpeechModelCache::appendCandidates(candidates, root / vendor / modelFolderName,
                                               variant);
    return candidates;
}

// Tests presence, not content; damage is a separate question. The error_code overloads make an
// unreadable folder count as absent instead of throwing.
bool Qwen3BackendLive::modelsPresent(Qwen3Model model, const fs::path& folder) const {
    const auto files = configuration_.files(model);
    std::error_code error;
    return fs::is_regular_file(folder / files.modelFile, error) &&
           fs::is_regular_file(folder / files.projectorFile, error);
}

bool Qwen3BackendLive::isModelAvailable(const std::string& modelName) {
    const auto model = qwen3ModelFromRawValue(modelName);
    if (!model) {
        logger_.error("Unknown Qwen3 variant requested: %s", modelName);
        return false;
    }
    // A loaded model counts as available before any file is looked at, even if its files have
    // since been marked or removed.
    if (manager_.isLoaded(*model))
        return true;
    logger_.debug("Checking Qwen3 availability variant=%s", modelName);
    const auto folder = defaultModelFolder(*model);
    // A file that failed its check is offered for repair, not as downloaded.
    if (folder && !damagedFiles(*model).empty()) {
        logger_.notice("Qwen3 cache at %{private}s failed its check", folder->string());
        return false;
    }
    if (folder && modelsPresent(*model, *folder)) {
        logger_.notice("Found Qwen3 cache at %{private}s", folder->string());
        return true;
    }
    const std::string files[] = {configuration_.files(*model).modelFile};
    if (const auto found =
            SpeechModelCache::firstFolderHolding(candidateDirectories(*model), files)) {
        logger_.notice("Found Qwen3 cache at %{private}s", found->string());
        return true;
    }
    logger_.debug("No Qwen3 cache detected variant=%s", modelName);
    return false;
}

void Qwen3BackendLive::ensureLoaded(const std::string& modelName,
                                    const ProgressCallback& onProgress) {
    const auto model = qwen3ModelFromRawValue(modelName);
    if (!model)
        throw Qwen3Error::unsupportedVariant(modelName);
    // The lambda borrows its surroundings by reference, so it is valid only while this call runs.
    manager_.ensure(*model, onProgress,
                    [&](ModelLoadProgress& progress, const Slot::Install& install) {
                        load(*model, modelName, progress, install);
                    });
}

void Qwen3BackendLive::load(Qwen3Model model, const std::string& modelName,
                            ModelLoadProgress& progress, const Slot::Install& install) {
    SpeechModelSteps::load(
        logger_, "Qwen3", modelName, progress,
        [&] {
            const auto files = configuration_.files(model);
            // The data folder is made here when missing, so the default folder can be named.
            AppFiles::userApplicationSupportDirectory();
            const auto folder = defaultModelFolder(model);
            if (!folder)
                throw std::runtime_error("No folder for the Qwen3 model");
            // Polling starts before the download so that the folder's growth towards expectedBytes
            // can be reported as progress.
            progress.startPolling(*folder, files.expectedBytes);

            std::vector<std::string> missing;
            std::error_code error;
            for (const auto& file : {files.modelFile, files.projectorFile}) {
                // Removal has to come before the presence test: a damaged file then counts as
                // missing. With a sound model and a damaged projector, only the projector is
                // downloaded.
                SpeechModelCache::removeDamaged(*folder / file);  // the repair: a new download
                if (!fs::is_regular_file(*folder / file, error))
                    missing.push_back(file);
            }
            // With both files in place the download is not called at all, so a cached model loads
            // without it.
            if (!missing.empty())
                configuration_.download({files.repository, missing, *folder});

            Qwen3LoadOptions options;
            options.threads = configuration_.threads;
            try {
                return std::make_shared<Qwen3Engine>(*folder / files.modelFile,
                                                     *folder / files.projectorFile, options);
            } catch (const EngineError& failure) {
                // Only engine failures are noted, not download errors, which arise outside this
                // try. The rethrow lets the caller see the original error.
                SpeechModelCache::noteFailedCheck(failure, *folder / files.modelFile, logger_);
                throw;
            }
        },
        install);
}

std::string Qwen3BackendLive::transcribe(const fs::path& audioFile,
                                         const std::optional<std::string>& language) {
    // This local reference keeps the engine alive until the recognition ends, even if deleteCache
    // unloads the model meanwhile.
    const auto engine = manager_.engine();
    if (!engine)
        throw Qwen3Error::notInitialized();
    return SpeechModelSteps::transcribe(
        logger_, "Qwen3", audioFile, [&](const std::vector<float>& samples) {
            return engine->transcribe(samples, Qwen3Options{language, maximumNewTokens});
        });
}

std::vector<std::string> Qwen3BackendLive::damagedFiles(const std::string& modelName) const {
    const auto model = qwen3ModelFromRawValue(modelName);
    return model ? damagedFiles(*model) : std::vector<std::string>();
}

// Looks only in the default folder, the one load() repairs; copies in other candidate folders are
// not examined.
std::vector<std::string> Qwen3BackendLive::damagedFiles(Qwen3Model model) const {
    const auto folder = defaultModelFolder(model);
    if (!folder)
        return {};
    const auto files = configuration_.files(model);
    const std::string names[] = {files.modelFile, files.projectorFile};
    return SpeechModelCache::damagedFiles(*folder, names);
}

void Qwen3BackendLive::deleteCache(const std::string& modelName) {
    const auto model = qwen3ModelFromRawValue(modelName);
    if (!model)
        return;
    // Unloading comes first, so the slot stops offering the model before its files go.
    manager_.unload(*model);

    std::vector<fs::path> folders;
    // The default folder is added separately from the search list and may occur in it too, so
    // removeFolders can receive the same path twice.
    if (const auto folder = defaultModelFolder(*model))
        folders.push_back(*folder);
    for (auto& candidate : candidateDirectories(*model))
        folders.push_back(std::move(candidate));
    SpeechModelCache::removeFolders(folders, logger_, "Qwen3");
}

}  // namespace dictova
