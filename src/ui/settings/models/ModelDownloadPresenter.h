// What the on-device model screen shows around the curated list: the banners, the error line,
// the transcription style choice and the storage figures.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

#include "features/settings/model_download/ModelDownloadFeature.h"

namespace dictova {

struct ModelDownloadViewModel {
    struct Storage {
        std::uint64_t modelsBytes = 0;
        std::uint64_t diskAvailableBytes = 0;
        friend bool operator==(const Storage&, const Storage&) = default;
    };
    // The last error of a failed or cancelled download while the chosen model is not ready.
    std::optional<QString> failureMessage;
    bool showsPrompt = false;
    std::optional<double> promptProgress;
    std::optional<QString> errorLine;
    bool showsTranscriptionStyle = false;
    bool streaming = false;
    std::optional<Storage> storage;
    friend bool operator==(const ModelDownloadViewModel&, const ModelDownloadViewModel&) = default;
};

namespace ModelDownloadPresenter {

// The built-in Parakeet and Qwen3 models have one way of transcribing; every other name (a
// Whisper model, a pattern, the empty name) offers standard and streaming transcription.
bool offersTranscriptionStyle(const std::string& selectedModel);

ModelDownloadViewModel present(const ModelDownloadFeature::State& state);

}  // namespace ModelDownloadPresenter

}  // namespace dictova
