#include "clients/transcription/HubTestSupport.h"

#include "core/records/ParakeetModel.h"
#include "engines/hub/HubRepository.h"
#include "engines/hub/WhisperModelRepository.h"

namespace dictova::testing {

namespace fs = std::filesystem;

fs::path whisperTestModel() {
    return fs::path(DICTOVA_ENGINE_TEST_MODELS) / "whisper-test.bin";
}
fs::path festivalSpeech() {
    return fs::path(DICTOVA_ENGINE_TEST_SPEECH) / "1.wav";
}

HubTest::HubTest() : modelBytes(readFile(whisperTestModel())) {
    // The callbacks copy the name, which would otherwise end with this call, but hold a plain
    // pointer to the fixture, so they must not run after it is destroyed.
    auto family = [this](std::string name) {
        LocalModelClient client;
        client.isModelAvailable = [this, name](const std::string& model) {
            std::lock_guard lock(callsMutex);
            calls.push_back({name, "isModelAvailable", model, std::nullopt});
            // For example, "parakeet-tdt-0.6b-v3-coreml" counts as available and the v2 model does
            // not.
            return model.ends_with("v3-coreml") || model == "qwen3-asr-0.6b-coreml";
        };
        client.ensureLoaded = [this, name](const std::string& model, const ProgressCallback&) {
            std::lock_guard lock(callsMutex);
            calls.push_back({name, "ensureLoaded", model, std::nullopt});
        };
        client.transcribe = [this, name](const fs::path& file,
                                         const std::optional<std::string>& language) {
            {
                // The lock ends before the failure hook runs, so a hook may call engineCalls()
                // without deadlocking on this non-recursive mutex.
                std::lock_guard lock(callsMutex);
                calls.push_back({name, "transcribe", file.string(), language});
            }
            if (engineFails) {
                engineFails(name);
            }
            return name + " text";
        };
        client.deleteCache = [this, name](const std::string& model) {
            std::lock_guard lock(callsMutex);
            // The call is logged before the throw, so a failed deletion shows up too.
            calls.push_back({name, "deleteCache", model, std::nullopt});
            if (model == "parakeet-tdt-0.6b-v2-coreml") {
                throw std::runtime_error("cache is busy");
            }
        };
        client.damagedFiles = [this](const std::string& model) {
            std::lock_guard lock(callsMutex);
            const auto found = damaged.find(model);
            return found == damaged.end() ? std::vector<std::string>() : found->second;
        };
        return client;
    };
    configuration.parakeet = family("Parakeet");
    configuration.qwen3 = family("Qwen3");
    configuration.selectedModelRepo = [this] { return selectedRepo; };
    configuration.applicationFolder = [this] { return data.path() / "com.dictova.macos"; };
    configuration.createWhisperEngine = [this](const fs::path& file) {
        // Counted before construction, so a load that throws is included.
        ++whisperLoads;
        return std::make_shared<WhisperEngine>(file);
    };
    live = makeLive();
}

std::shared_ptr<TranscriptionClientLive> HubTest::makeLive() {
    return std::make_shared<TranscriptionClientLive>(configuration);
}

void HubTest::publish(const std::string& name, ScriptedResponse response) {
    hub.addFile(kWhisperRepo, WhisperModelRepository::modelFileName(name), modelBytes,
                std::move(response));
}

void HubTest::install(const std::string& name) {
    const auto folder = folderOf(name);
    fs::create_directories(folder);
    const auto file = WhisperModelRepository::modelFileName(name);
    writeFile(folder / file, modelBytes);
    // The manifest records the size of the file just written.
    HubRepository::writeManifest(folder, {{file, modelBytes.size()}});
}

std::vector<EngineCall> HubTest::engineCalls() {
    std::lock_guard lock(callsMutex);
    return calls;
}

}  // namespace dictova::testing
