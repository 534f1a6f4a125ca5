#pragma once

#include <optional>
#include <string>

namespace dictova {

// Whether dictation may start. The default says ready so that dictation works until the
// start-up evaluation has given its verdict.
struct ModelBootstrapState {
    bool isModelReady = true;
    double progress = 1.0;
    std::optional<std::string> lastError;
    std::optional<std::string> modelIdentifier;
    std::optional<std::string> modelDisplayName;

    bool operator==(const ModelBootstrapState&) const = default;
};

inline const ModelBootstrapState defaultModelBootstrapState{};

}  // namespace dictova
