#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "clients/qwen3/Qwen3BackendLive.h"
#include "clients/qwen3/Qwen3Client.h"

namespace dictova {

// The Qwen3 client the hub holds: the backend, made on first use when the engine can run
// here. Without it, availability is false, loads fail with -5, transcriptions with -3 and
// deletions do nothing.
class Qwen3ClientLive {
  public:
    struct Configuration {
        Qwen3BackendLive::Configuration backend;
        // Whether the engine can run here. It is linked into the program, so the live value
        // says yes; asked again on every use until it does.
        std::function<bool()> engineAvailable = [] { return true; };
    };

    explicit Qwen3ClientLive(Configuration configuration);

    // The record whose operations call one shared client.
    static Qwen3Client make(Configuration configuration);

    std::shared_ptr<Qwen3BackendLive> backend();

    bool isModelAvailable(const std::string& modelName);
    void ensureLoaded(const std::string& modelName, const ProgressCallback& onProgress);
    std::string transcribe(const std::filesystem::path& audioFile,
                           const std::optional<std::string>& language);
    void deleteCache(const std::string& modelName);
    std::vector<std::string> damagedFiles(const std::string& modelName);

  private:
    Configuration configuration_;
    std::mutex mutex_;
    std::shared_ptr<Qwen3BackendLive> backend_;
};

}  // namespace dictova
