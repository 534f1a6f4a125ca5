/*
 * Puts a lazily made backend behind the Qwen3Client record. make() builds one shared client that
 * every operation in the record captures, and each call goes through backend() first. When that
 * gives null, each method answers with its own neutral result or error; otherwise the call is
 * forwarded unchanged.
 */
#include "clients/qwen3/Qwen3ClientLive.h"

#include <utility>

#include "clients/qwen3/Qwen3Error.h"

namespace dictova {

Qwen3ClientLive::Qwen3ClientLive(Configuration configuration)
    : configuration_(std::move(configuration)) {}

Qwen3Client Qwen3ClientLive::make(Configuration configuration) {
    auto self = std::make_shared<Qwen3ClientLive>(std::move(configuration));
    Qwen3Client record;
    record.isModelAvailable = [self](const std::string& name) {
        return self->isModelAvailable(name);
    };
    record.ensureLoaded = [self](const std::string& name, const ProgressCallback& onProgress) {
        self->ensureLoaded(name, onProgress);
    };
    record.transcribe = [self](const std::filesystem::path& file,
                               const std::optional<std::string>& language) {
        return self->transcribe(file, language);
    };
    record.deleteCache = [self](const std::string& name) { self->deleteCache(name); };
    record.damagedFiles = [self](const std::string& name) { return self->damagedFiles(name); };
    return record;
}

// The lock covers both the test and the creation, so simultaneous first calls share one backend.
// It is released on return, so a long load does not block other calls. A "no" from engineAvailable
// is not remembered, but once made, the backend is kept and the question is not asked again.
std::shared_ptr<Qwen3BackendLive> Qwen3ClientLive::backend() {
    std::lock_guard lock(mutex_);
    if (!backend_ && configuration_.engineAvailable())
        backend_ = std::make_shared<Qwen3BackendLive>(configuration_.backend);
    return backend_;
}

bool Qwen3ClientLive::isModelAvailable(const std::string& modelName) {
    const auto b = backend();
    return b && b->isModelAvailable(modelName);
}

void Qwen3ClientLive::ensureLoaded(const std::string& modelName,
                                   const ProgressCallback& onProgress) {
    const auto b = backend();
    if (!b)
        throw Qwen3Error::engineUnavailable();
    b->ensureLoaded(modelName, onProgress);
}

std::string Qwen3ClientLive::transcribe(const std::filesystem::path& audioFile,
                                        const std::optional<std::string>& language) {
    const auto b = backend();
    if (!b)
        throw Qwen3Error::notAvailable();
    return b->transcribe(audioFile, language);
}

// Creates the backend if this is its first use, since cached files can exist before anything was
// loaded.
void Qwen3ClientLive::deleteCache(const std::string& modelName) {
    if (const auto b = backend())
        b->deleteCache(modelName);
}

std::vector<std::string> Qwen3ClientLive::damagedFiles(const std::string& modelName) {
    const auto b = backend();
    return b ? b->damagedFiles(modelName) : std::vector<std::string>();
}

}  // namespace dictova
