// The transcription hub against a fake model hub, in a temporary data folder, with fake
// Parakeet and Qwen3 clients that record their calls.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "clients/transcription/TranscriptionClientLive.h"
#include "core/values/DomainError.h"
#include "support/Expectations.h"
#include "support/FakeModelHub.h"
#include "support/TemporaryFolder.h"

namespace dictova::testing {

inline constexpr const char* kWhisperRepo = "ggerganov/whisper.cpp";

std::filesystem::path whisperTestModel();
std::filesystem::path festivalSpeech();

struct EngineCall {
    std::string family;  // "Parakeet", "Qwen3"
    std::string operation;
    std::string argument;
    std::optional<std::string> language;
};

class HubTest : public ::testing::Test {
  protected:
    HubTest();

    // A new hub over the same data folder (what a restart sees).
    std::shared_ptr<TranscriptionClientLive> makeLive();
    // The hub serves the test model as "ggml-<name>.bin" of whisper.cpp's repository.
    void publish(const std::string& name, ScriptedResponse response = {});
    // Puts the model on disk the way a download does.
    void install(const std::string& name);
    std::filesystem::path folderOf(const std::string& name) {
        return live->store().modelPath(name);
    }
    std::vector<EngineCall> engineCalls();

    FakeModelHub hub;
    TemporaryFolder data;
    std::optional<std::string> selectedRepo;
    std::atomic<int> whisperLoads{0};
    std::string modelBytes;
    std::mutex callsMutex;
    std::vector<EngineCall> calls;
    std::function<void(const std::string& family)> engineFails;  // set to make transcribe throw
    // What the Parakeet and Qwen3 clients name as failed files, by model.
    std::map<std::string, std::vector<std::string>> damaged;
    TranscriptionClientLive::Configuration configuration;
    std::shared_ptr<TranscriptionClientLive> live;
};

}  // namespace dictova::testing
