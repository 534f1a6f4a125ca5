#pragma once

#include <ostream>
#include <string>
#include <tuple>

#include "core/fields/Fields.h"
#include "core/records/ModelHealthStatus.h"

namespace dictova {

// An on-device speech model that can be selected, with its state on disk. Identified by name.
struct ModelInfo {
    std::string name;
    ModelHealthStatus healthStatus = ModelHealthStatus::notDownloaded();

    static constexpr auto fields() {
        return std::tuple{field("name", &ModelInfo::name),
                          field("healthStatus", &ModelInfo::healthStatus)};
    }

    friend bool operator==(const ModelInfo&, const ModelInfo&) = default;
};

// "downloaded", "downloading(0.5)", "incomplete([a, b])", "failed(message)", "notDownloaded".
std::ostream& operator<<(std::ostream& out, const ModelHealthStatus& status);

}  // namespace dictova
