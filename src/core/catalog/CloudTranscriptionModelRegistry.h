#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/catalog/CloudTranscriptionVendor.h"

namespace dictova {

struct CloudTranscriptionModelInfo {
    std::string id;  // sent to the vendor
    std::string displayName;
    CloudTranscriptionVendor vendor;
    bool isStreaming = false;
    // For a realtime model, the batch model that takes a finished file instead.
    std::optional<std::string> batchModelId;

    bool operator==(const CloudTranscriptionModelInfo&) const = default;
};

namespace CloudTranscriptionModelRegistry {
const std::vector<CloudTranscriptionModelInfo>& allModels();
std::vector<CloudTranscriptionModelInfo> models(CloudTranscriptionVendor vendor);
std::string defaultModelId(CloudTranscriptionVendor vendor);
// False for an identifier in no row.
bool isStreaming(std::string_view modelId);
// The row's batch model when it has one, else the identifier itself.
std::string batchModelId(std::string_view modelId);
}  // namespace CloudTranscriptionModelRegistry

}  // namespace dictova
