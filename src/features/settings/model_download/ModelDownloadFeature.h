// The speech-model section of Settings: the on-device models with their state on disk, the
// curated catalogue, the user's choice, downloads with progress and cancellation, deletion,
// storage figures, and the shared "modelBootstrapState" that tells dictation whether it may
// start.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "arch/Dependencies.h"
#include "arch/Effect.h"
#include "arch/Shared.h"
#include "core/fields/Fields.h"
#include "core/records/DictovaSettings.h"
#include "core/records/ModelBootstrapState.h"
#include "core/records/Outcome.h"
#include "core/values/Uuid.h"
#include "features/settings/model_download/CuratedModelInfo.h"
#include "features/settings/model_download/ModelInfo.h"
#include "features/shared/BindingAction.h"
#include "features/shared/SharedKeys.h"

namespace dictova {

struct ModelDownloadFeature {
    struct State {
        Shared<DictovaSettings> dictovaSettings = dictova::dictovaSettings();
        Shared<ModelBootstrapState> modelBootstrapState = dictova::modelBootstrapState();
        // Keyed by name (one entry per name), in list order.
        std::vector<ModelInfo> availableModels;
        // Keyed by internalName, in catalogue order.
        std::vector<CuratedModelInfo> curatedModels;
        std::string recommendedModel;
        bool showAllModels = false;
        bool isDownloading = false;
        double downloadProgress = 0;
        std::optional<std::string> downloadError;
        std::optional<std::string> failedModelName;
        std::optional<std::string> downloadingModelName;
        // Also the cancellation identifier of the running download.
        std::optional<Uuid> activeDownloadID;
        std::uint64_t modelsUsedBytes = 0;
        std::uint64_t diskAvailableBytes = 0;

        // The selected model is listed and complete on disk. A selected pattern counts only
        // when an entry carries that exact text.
        bool isSelectedModelDownloaded() const;
        bool hasDownloadedModel() const;

        static constexpr auto fields() {
            return std::tuple{
                field("availableModels", &State::availableModels),
                field("curatedModels", &State::curatedModels),
                field("recommendedModel", &State::recommendedModel),
                field("showAllModels", &State::showAllModels),
                field("isDownloading", &State::isDownloading),
                field("downloadProgress", &State::downloadProgress),
                field("downloadError", &State::downloadError),
                field("failedModelName", &State::failedModelName),
                field("downloadingModelName", &State::downloadingModelName),
                field("activeDownloadID", &State::activeDownloadID),
                field("modelsUsedBytes", &State::modelsUsedBytes),
                field("diskAvailableBytes", &State::diskAvailableBytes),
            };
        }

        // The shared values compare by what they hold, the rest field by field in order.
        friend bool operator==(const State& a, const State& b);
    };

    using Binding = BindingAction<State>;

    struct SelectModel {
        std::string name;
        friend bool operator==(const SelectModel&, const SelectModel&) = default;
        static constexpr auto fields() { return std::tuple{field("name", &SelectModel::name)}; }
    };
    struct ModelsLoaded {
        std::string recommended;
        std::vector<ModelInfo> available;
        friend bool operator==(const ModelsLoaded&, const ModelsLoaded&) = default;
        static constexpr auto fields() {
            return std::tuple{field("recommended", &ModelsLoaded::recommended),
                              field("available", &ModelsLoaded::available)};
        }
    };
    struct DownloadProgress {
        double fraction = 0;
        friend bool operator==(const DownloadProgress&, const DownloadProgress&) = default;
        static constexpr auto fields() {
            return std::tuple{field("fraction", &DownloadProgress::fraction)};
        }
    };
    // Success carries the name of the model that was downloaded.
    struct DownloadCompleted {
        Outcome<std::string> result;
        friend bool operator==(const DownloadCompleted&, const DownloadCompleted&) = default;
    };
    struct StorageInfoLoaded {
        std::uint64_t modelsBytes = 0;
        std::uint64_t diskAvailable = 0;
        friend bool operator==(const StorageInfoLoaded&, const StorageInfoLoaded&) = default;
        static constexpr auto fields() {
            return std::tuple{field("modelsBytes", &StorageInfoLoaded::modelsBytes),
                              field("diskAvailable", &StorageInfoLoaded::diskAvailable)};
        }
    };
    struct FetchModels {
        friend bool operator==(const FetchModels&, const FetchModels&) = default;
    };
    struct ToggleModelDisplay {
        friend bool operator==(const ToggleModelDisplay&, const ToggleModelDisplay&) = default;
    };
    struct DownloadSelectedModel {
        friend bool operator==(const DownloadSelectedModel&,
                               const DownloadSelectedModel&) = default;
    };
    struct CancelDownload {
        friend bool operator==(const CancelDownload&, const CancelDownload&) = default;
    };
    struct DeleteSelectedModel {
        friend bool operator==(const DeleteSelectedModel&, const DeleteSelectedModel&) = default;
    };
    struct OpenModelLocation {
        friend bool operator==(const OpenModelLocation&, const OpenModelLocation&) = default;
    };
    struct RefreshStorageInfo {
        friend bool operator==(const RefreshStorageInfo&, const RefreshStorageInfo&) = default;
    };

    using Action =
        std::variant<Binding, SelectModel, ModelsLoaded, DownloadProgress, DownloadCompleted,
                     StorageInfoLoaded, FetchModels, ToggleModelDisplay, DownloadSelectedModel,
                     CancelDownload, DeleteSelectedModel, OpenModelLocation, RefreshStorageInfo>;

    static Effect<Action> reduce(State& state, const Action& action,
                                 const Dependencies& dependencies);

    // The model suggested for a language: Qwen3 (8-bit) for Chinese, Japanese, Korean and
    // Cantonese codes, Parakeet v2 for English, Parakeet v3 otherwise. The settings' output
    // language wins over the system language; with neither, English.
    static std::string languageRecommendation(const std::optional<std::string>& outputLanguage,
                                              const std::string& systemLanguageCode);
    // The name a model is shown under: the first catalogue row whose name (or pattern)
    // matches, else the name with "-" and "_" as blanks and every word capitalised.
    static std::string displayName(const std::string& modelName,
                                   const std::vector<CuratedModelInfo>& curatedModels);
    // Brings "modelBootstrapState" in line with the settings and the listed models.
    static void syncModelBootstrapState(const State& state);
    // Progress actions of one download are at least this far apart (a download's first and
    // its complete report always go), so a fast download does not flood the main thread.
    static constexpr std::chrono::milliseconds progressInterval{50};
};

std::ostream& operator<<(std::ostream& out, const ModelDownloadFeature::DownloadCompleted& action);

}  // namespace dictova
