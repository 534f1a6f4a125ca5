// The language packs of the system speech recogniser: which languages it offers and which are
// installed, downloading and releasing packs within the system's limit, and the language the
// user chose for system transcription (the settings' `systemTranscriptionLocale`).
#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "arch/Dependencies.h"
#include "arch/Effect.h"
#include "arch/Shared.h"
#include "clients/system_transcription/SystemASREngineType.h"
#include "core/common/InterfaceText.h"
#include "core/fields/Fields.h"
#include "core/records/DictovaSettings.h"
#include "core/records/Outcome.h"
#include "features/settings/system_asr/SystemLocaleInfo.h"
#include "features/shared/SharedKeys.h"

namespace dictova {

struct SystemASRFeature {
    struct State {
        Shared<DictovaSettings> dictovaSettings = dictova::dictovaSettings();
        // In display-name order.
        std::vector<SystemLocaleInfo> locales;
        bool isLoading = false;
        // The pack whose download was started last.
        std::optional<std::string> downloadingLocaleID;
        // The last error shown by this feature.
        std::optional<std::string> downloadError;
        int reservedCount = 0;
        int maxReserved = 0;
        SystemASREngineType engineType = SystemASREngineType::unavailable;

        static constexpr auto fields() {
            return std::tuple{field("locales", &State::locales),
                              field("isLoading", &State::isLoading),
                              field("downloadingLocaleID", &State::downloadingLocaleID),
                              field("downloadError", &State::downloadError),
                              field("reservedCount", &State::reservedCount),
                              field("maxReserved", &State::maxReserved),
                              field("engineType", &State::engineType)};
        }

        // The settings compare by what they hold.
        friend bool operator==(const State& a, const State& b);
    };

    struct LocalesLoaded {
        std::vector<SystemLocaleInfo> locales;
        SystemASREngineType engineType = SystemASREngineType::unavailable;
        int reservedCount = 0;
        int maxReserved = 0;
        friend bool operator==(const LocalesLoaded&, const LocalesLoaded&) = default;
        static constexpr auto fields() {
            return std::tuple{field("locales", &LocalesLoaded::locales),
                              field("engineType", &LocalesLoaded::engineType),
                              field("reservedCount", &LocalesLoaded::reservedCount),
                              field("maxReserved", &LocalesLoaded::maxReserved)};
        }
    };
    // Each action names its language by BCP 47 identifier.
    struct SelectLocale {
        std::string id;
        friend bool operator==(const SelectLocale&, const SelectLocale&) = default;
        static constexpr auto fields() { return std::tuple{field("id", &SelectLocale::id)}; }
    };
    struct DownloadLocale {
        std::string id;
        friend bool operator==(const DownloadLocale&, const DownloadLocale&) = default;
        static constexpr auto fields() { return std::tuple{field("id", &DownloadLocale::id)}; }
    };
    struct DownloadCompleted {
        std::string id;
        Outcome<Done> outcome;
        friend bool operator==(const DownloadCompleted&, const DownloadCompleted&) = default;
    };
    struct DeleteLocale {
        std::string id;
        friend bool operator==(const DeleteLocale&, const DeleteLocale&) = default;
        static constexpr auto fields() { return std::tuple{field("id", &DeleteLocale::id)}; }
    };
    struct DeleteCompleted {
        std::string id;
        Outcome<Done> outcome;
        friend bool operator==(const DeleteCompleted&, const DeleteCompleted&) = default;
    };
    // The language list could not be read; carries the error's description.
    struct LocalesLoadFailed {
        std::string error;
        friend bool operator==(const LocalesLoadFailed&, const LocalesLoadFailed&) = default;
        static constexpr auto fields() {
            return std::tuple{field("error", &LocalesLoadFailed::error)};
        }
    };
    struct Task {
        friend bool operator==(const Task&, const Task&) = default;
    };
    struct RefreshLocales {
        friend bool operator==(const RefreshLocales&, const RefreshLocales&) = default;
    };

    using Action =
        std::variant<LocalesLoaded, SelectLocale, DownloadLocale, DownloadCompleted, DeleteLocale,
                     DeleteCompleted, Task, RefreshLocales, LocalesLoadFailed>;

    static Effect<Action> reduce(State& state, const Action& action,
                                 const Dependencies& dependencies);

    // The error of a download refused because every language slot is taken: an interface
    // key, whose place the view fills with `maxReserved` in the interface language.
    static constexpr const char* slotLimitMessage =
        interfaceText("Maximum %lld language packs allowed. Delete one to add another.");
};

std::ostream& operator<<(std::ostream& out, const SystemASRFeature::DownloadCompleted& action);
std::ostream& operator<<(std::ostream& out, const SystemASRFeature::DeleteCompleted& action);

}  // namespace dictova
