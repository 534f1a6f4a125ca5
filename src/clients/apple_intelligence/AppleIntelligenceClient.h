#pragma once

#include <string>
#include <string_view>

#include "arch/DependencyKeys.h"
#include "arch/Operation.h"

namespace dictova {

// The operating system's own on-device language model. Linux has none, so the live value says
// it is unavailable and hands every text back unchanged (AppleIntelligenceClientLive.h).
struct AppleIntelligenceClient {
    static constexpr std::string_view key = DependencyKeys::appleIntelligence;

    // Whether the system model can be used now.
    Operation<bool()> isAvailable{"AppleIntelligenceClient.isAvailable", false};
    // The model's answer to the text under the system prompt, trimmed; the text itself when the
    // answer is blank.
    Operation<std::string(const std::string& text, const std::string& systemPrompt)> enhance{
        "AppleIntelligenceClient.enhance"};

    // Every operation unimplemented.
    static AppleIntelligenceClient testValue() { return {}; }
};

}  // namespace dictova
