#pragma once

#include <string>
#include <vector>

#include "core/catalog/AIProvider.h"

namespace dictova::AIEnhanceModelRegistry {

// One cloud model offered for AI enhancement.
struct Model {
    std::string id;  // sent to the provider
    std::string displayName;
    AIProvider provider;

    bool operator==(const Model&) const = default;
};

// The fixed catalogue, in the order the settings list it.
const std::vector<Model>& models();
// The provider's rows in catalogue order; empty for `local` and `appleIntelligence`.
std::vector<Model> models(AIProvider provider);
// Empty for `local` and `appleIntelligence`.
std::string defaultModelId(AIProvider provider);

}  // namespace dictova::AIEnhanceModelRegistry
