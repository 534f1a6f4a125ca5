/*
 * Finds, downloads, loads, runs and deletes the Parakeet models behind the operations of a
 * ParakeetClient. Model names are first turned into a ParakeetModel; an unknown one makes
 * ensureLoaded() throw, while the other operations that take a name answer false or empty, or do
 * nothing. The slot asr_ holds the loaded engine: ensureLoaded() fills it, transcribe() uses it
 * and deleteCache() empties it. Loading must therefore come before transcribing. A model file that
 * fails to load is noted on disk, which the availability check and the next load take into
 * account.
 */
#include "clients/parakeet/ParakeetClientLive.h"

#include <stdexcept>
#include <system_error>
#include <utility>

#include "clients/parakeet/ParakeetError.h"
#include "clients/speech_models/SpeechModelCache.h"
#include "clients/speech_models/SpeechModelSteps.h"
#include "core/files/AppFiles.h"
#include "core/log/DictovaLog.h"
#include "engines/common/EngineError.h"
#include "engines/parakeet/ParakeetEngine.h"

namespace dictova {

namespace fs = std::filesystem;

// The parameter has been moved from by the time the logger is chosen, so the logger is read from
// the member; configuration_ has to be declared before logger_.
ParakeetClientLive::ParakeetClientLive(Configuration configuration)
    : configuration_(std::move(configuration)),
      logger_(configuration_.logger ? *configuration_.logger : DictovaLog::parakeet()) {
    if (!configuration_.download)
        throw std::invalid_argument("ParakeetClientLive needs a model download");
}

ParakeetClientLive::~ParakeetClientLive() = default;

ParakeetClient ParakeetClientLive::make(Configuration configuration) {
    return std::make_shared<ParakeetClientLive>(std::move(configuration))->client();
}

// Needs the object to be owned by a shared_ptr already, as make() arranges. Each operation
// captures that pointer, so the object and its loaded engine live as long as any copy of an
// operation does.
ParakeetClient ParakeetClientLive::client() {
    auto self = shared_from_this();
    ParakeetClient record;
    record.isModelAvailable = [self](const std::string& name) {
        return self->isModelAvailable(name);
    };
    record.ensureLoaded = [self](const std::string& name, const ProgressCallback& onProgress) {
        self->ensureLoaded(name, onProgress);
    };
    record.transcribe = [self](const fs::path& file) { return self->transcribe(file); };
    record.deleteCache = [self](const std::string& name) { self->deleteCache(name); };
    record.damagedFiles = [self](const std::string& name) { return self->damagedFiles(name); };
    return record;
}

ParakeetModelFiles ParakeetClientLive::catalogue(ParakeetModel model) {
    // whisper.cpp conversions of the two TDT models, 8-bit weights; sizes as the model list
    // (resources/models.json) gives them.
    switch (model) {
        case ParakeetModel::englishV2:
            // The last value is the expected size in bytes, which load() hands to the progress
            // polling: 671,088,640 is 640 MiB, and 702,545,920 below is 670 MiB.
            return {"ggml-org/parakeet-GGUF", "ggml-parakeet-tdt-0.6b-v2-q8_0.bin", 671'088'640};
        case ParakeetModel::multilingualV3:
            return {"ggml-org/parakeet-GGUF", "ggml-parakeet-tdt-0.6b-v3-q8_0.bin", 702'545'920};
    }
    return {};
}

// Candidates are grouped by root: all vendor folders of one root come before those of the next.
std::vector<fs::path> ParakeetClientLive::candidateDirectories(ParakeetModel model) const {
    std::vector<fs::path> candidates;
    const std::string name(rawValue(model));
    for (const auto& root : SpeechModelCache::speechModelCacheRoots())
        for (const auto vendor : SpeechModelCache::vendorDirs)
            SpeechModelCache::appendCandidates(candidates, root / vendor, name);
    return candidates;
}

bool ParakeetClientLive::isModelAvailable(const std::string& modelName) {
    const auto model = parakeetModelFromRawValue(modelName);
    if (!model) {
        logger_.error("Unknown Parakeet variant requested: %s", modelName);
        return false;
    }
    // A loaded model counts as available without a look at the disk, whatever has become of its
    // file since.
    if (asr_.isLoaded(*model))
        return true;
    logger_.debug("Checking Parakeet availability variant=%s", modelName);
    if (const auto file = cachedFile(*model)) {
        const auto folder = file->parent_path();
        // A file that failed its check is offered for repair, not as downloaded.
        if (SpeechModelCache::isMarkedDamaged(*file)) {
            logger_.notice("Parakeet cache at %{private}s failed its check", folder.string());
            return false;
        }
        logger_.notice("Found Parakeet cache at %{private}s", folder.string());
        return true;
    }
    logger_.debug("No Parakeet cache detected variant=%s", modelName);
    return false;
}

std::optional<fs::path> ParakeetClientLive::cachedFile(ParakeetModel model) const {
    const std::string files[] = {configuration_.files(model).file};
    if (const auto found = SpeechModelCache::firstFolderHolding(candidateDirectories(model), files))
        return SpeechModelCache::findModelFile(*found, files);
    return std::nullopt;
}

std::vector<std::string> ParakeetClientLive::damagedFiles(const std::string& modelName) {
    const auto model = parakeetModelFromRawValue(modelName);
    if (!model)
        return {};
    const auto file = cachedFile(*model);
    if (!file)
        return {};
    // Checks the file under the name it was found by, in the folder it was found in.
    const std::string names[] = {file->filename().string()};
    return SpeechModelCache::damagedFiles(file->parent_path(), names);
}

void ParakeetClientLive::ensureLoaded(const std::string& modelName,
                                      const ProgressCallback& onProgress) {
    const auto model = parakeetModelFromRawValue(modelName);
    if (!model)
        throw ParakeetError::unsupportedVariant(modelName);
    // The slot decides whether the callback is needed; the work of loading is all in load().
    asr_.ensure(*model, onProgress, [&](ModelLoadProgress& progress, const Slot::Install& install) {
        load(*model, modelName, progress, install);
    });
}

void ParakeetClientLive::load(ParakeetModel model, const std::string& modelName,
                              ModelLoadProgress& progress, const Slot::Install& install) {
    SpeechModelSteps::load(
        logger_, "Parakeet", modelName, progress,
        [&] {
            const auto files = configuration_.files(model);
            const auto folder = AppFiles::userApplicationSupportDirectory() /
                                SpeechModelCache::downloadVendorDir / modelName;
            // Polling starts before the download, so the growth of the folder can be reported
            // while the call below blocks.
            progress.startPolling(folder, files.expectedBytes);
            const auto modelFile = folder / files.file;
            SpeechModelCache::removeDamaged(modelFile);  // the repair: a new download
            std::error_code error;
            // Comes after the removal above, so a damaged copy counts as missing here and is
            // fetched again. A file system error also counts as missing, since this overload
            // reports it through the error code instead of throwing.
            if (!fs::is_regular_file(modelFile, error))
                configuration_.download({files.repository, {files.file}, folder});
            try {
                return std::make_shared<ParakeetEngine>(modelFile);
            } catch (const EngineError& failure) {
                // Noted before the rethrow, so that the caller still gets the engine's own error.
                // Other exceptions, such as running out of memory, pass through without a note
                // against the file.
                SpeechModelCache::noteFailedCheck(failure, modelFile, logger_);
                throw;
            }
        },
        install);
}

std::string ParakeetClientLive::transcribe(const fs::path& audioFile) {
    // Uses whichever model is loaded now; no name is passed in to check it against.
    const auto engine = asr_.engine();
    if (!engine)
        throw ParakeetError::notInitialized();
    return SpeechModelSteps::transcribe(logger_, "Parakeet", audioFile,
                                        [&](const std::vector<float>& samples) {
                                            // The lambda returns by value, so the text is moved
                                            // out of the temporary result before that is
                                            // destroyed.
                                            return std::move(engine->transcribe(samples).text);
                                        });
}

void ParakeetClientLive::deleteCache(const std::string& modelName) {
    const auto model = parakeetModelFromRawValue(modelName);
    if (!model)
        return;
    // Unloading comes first: while the model stayed loaded, isModelAvailable() would go on
    // answering true after its folders were gone.
    asr_.unload(*model);
    SpeechModelCache::removeFolders(candidateDirectories(*model), logger_, "Parakeet");
}

}  // namespace dictova
