#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/fields/Fields.h"
#include "core/records/ModelHealthStatus.h"

namespace dictova {

// One row of the curated model catalogue (resources/models.json). Every field but the health
// comes from the file; the health is filled in when the model list loads. Identified by
// `internalName`, which may be a wildcard pattern.
struct CuratedModelInfo {
    std::string displayName;
    std::string internalName;
    std::string size;
    int accuracyStars = 0;
    int speedStars = 0;
    std::string storageSize;
    std::optional<std::string> subtitle;
    std::optional<std::vector<std::string>> supportedLanguages;
    // The hub repository when the model is not in the default Whisper repository.
    std::optional<std::string> repo;
    ModelHealthStatus healthStatus = ModelHealthStatus::notDownloaded();

    // The label shown on the row of the three models that lead their language group.
    std::optional<std::string> badge() const;

    static constexpr auto fields() {
        return std::tuple{field("displayName", &CuratedModelInfo::displayName),
                          field("internalName", &CuratedModelInfo::internalName),
                          field("size", &CuratedModelInfo::size),
                          field("accuracyStars", &CuratedModelInfo::accuracyStars),
                          field("speedStars", &CuratedModelInfo::speedStars),
                          field("storageSize", &CuratedModelInfo::storageSize),
                          field("subtitle", &CuratedModelInfo::subtitle),
                          field("supportedLanguages", &CuratedModelInfo::supportedLanguages),
                          field("repo", &CuratedModelInfo::repo),
                          field("healthStatus", &CuratedModelInfo::healthStatus)};
    }

    friend bool operator==(const CuratedModelInfo&, const CuratedModelInfo&) = default;
};

}  // namespace dictova
