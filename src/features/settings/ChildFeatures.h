// The two child features the settings compose: the speech-model management and the system
// speech language packs. Only what the settings reducer reads of them is declared here until
// their own headers are in place.
#pragma once

#include <string>
#include <variant>

#include "arch/Dependencies.h"
#include "arch/Effect.h"

namespace dictova {

struct ModelDownloadFeature {
    struct State {
        bool operator==(const State&) const = default;
    };
    struct SelectModel {
        std::string name;
        bool operator==(const SelectModel&) const = default;
    };
    struct FetchModels {
        bool operator==(const FetchModels&) const = default;
    };
    struct RefreshStorageInfo {
        bool operator==(const RefreshStorageInfo&) const = default;
    };
    using Action = std::variant<SelectModel, FetchModels, RefreshStorageInfo>;

    static Effect<Action> reduce(State&, const Action&, const Dependencies&) { return {}; }
};

struct SystemASRFeature {
    struct State {
        bool operator==(const State&) const = default;
    };
    struct SelectLocale {
        std::string identifier;
        bool operator==(const SelectLocale&) const = default;
    };
    struct DownloadLocale {
        std::string identifier;
        bool operator==(const DownloadLocale&) const = default;
    };
    struct DownloadCompleted {
        std::string identifier;
        bool operator==(const DownloadCompleted&) const = default;
    };
    struct DeleteCompleted {
        std::string identifier;
        bool operator==(const DeleteCompleted&) const = default;
    };
    using Action = std::variant<SelectLocale, DownloadLocale, DownloadCompleted, DeleteCompleted>;

    static Effect<Action> reduce(State&, const Action&, const Dependencies&) { return {}; }
};

}  // namespace dictova
