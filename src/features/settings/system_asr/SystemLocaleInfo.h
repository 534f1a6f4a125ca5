#pragma once

#include <string>
#include <tuple>

#include "clients/system_transcription/SystemASRAssetStatus.h"
#include "core/fields/Fields.h"
#include "core/values/Locale.h"

namespace dictova {

// One language of the system speech recogniser with the name it is shown under and the state
// of its language pack. Identified by its BCP 47 identifier.
struct SystemLocaleInfo {
    Locale locale;
    std::string displayName;
    SystemASRAssetStatus status = SystemASRAssetStatus::unsupported;

    std::string id() const { return locale.bcp47Identifier(); }

    static constexpr auto fields() {
        return std::tuple{field("locale", &SystemLocaleInfo::locale),
                          field("displayName", &SystemLocaleInfo::displayName),
                          field("status", &SystemLocaleInfo::status)};
    }

    friend bool operator==(const SystemLocaleInfo&, const SystemLocaleInfo&) = default;
};

}  // namespace dictova
