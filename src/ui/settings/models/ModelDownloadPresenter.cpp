/*
 * Turns the download feature's state into the plain value that the screen draws. Nothing is kept
 * between calls, and each optional field left empty tells the view to hide or omit that part.
 */
#include "ui/settings/models/ModelDownloadPresenter.h"

#include <array>
#include <string_view>

namespace dictova::ModelDownloadPresenter {

bool offersTranscriptionStyle(const std::string& selectedModel) {
    static constexpr std::array<std::string_view, 4> singleStyleModels{
        "parakeet-tdt-0.6b-v2-coreml", "parakeet-tdt-0.6b-v3-coreml", "qwen3-asr-0.6b-coreml",
        "qwen3-asr-0.6b-int8-coreml"};
    // The match is exact and case-sensitive, so a name that differs by one character still offers
    // the choice.
    for (const auto name : singleStyleModels) {
        if (selectedModel == name) {
            return false;
        }
    }
    return true;
}

ModelDownloadViewModel present(const ModelDownloadFeature::State& state) {
    ModelDownloadViewModel model;
    const ModelBootstrapState bootstrap = state.modelBootstrapState.get();
    if (!bootstrap.isModelReady && bootstrap.lastError && !bootstrap.lastError->empty()) {
        model.failureMessage = QString::fromStdString(*bootstrap.lastError);
    }
    model.showsPrompt = !state.hasDownloadedModel();
    // Progress is passed on only while the prompt shows; a download started with another model
    // already present leaves it empty.
    if (model.showsPrompt && state.isDownloading) {
        model.promptProgress = state.downloadProgress;
    }
    // An error that comes with a failedModelName is kept out of this general line.
    if (state.downloadError && !state.failedModelName) {
        model.errorLine = QString::fromStdString(*state.downloadError);
    }
    const DictovaSettings settings = state.dictovaSettings.get();
    model.showsTranscriptionStyle = offersTranscriptionStyle(settings.selectedModel);
    model.streaming = settings.localStreamingEnabled;
    // One nonzero figure is enough: with no models and free space left, the storage value is still
    // given.
    if (state.modelsUsedBytes != 0 || state.diskAvailableBytes != 0) {
        model.storage =
            ModelDownloadViewModel::Storage{state.modelsUsedBytes, state.diskAvailableBytes};
    }
    return model;
}

}  // namespace dictova::ModelDownloadPresenter
