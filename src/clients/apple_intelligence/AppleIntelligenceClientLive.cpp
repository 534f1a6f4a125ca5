/*
 * Builds a client whose availability check answers false and whose enhance ignores the system
 * prompt and echoes its text.
 */
#include "clients/apple_intelligence/AppleIntelligenceClientLive.h"

namespace dictova::AppleIntelligenceClientLive {

AppleIntelligenceClient liveValue() {
    AppleIntelligenceClient client;
    client.isAvailable = [] { return false; };
    client.enhance = [](const std::string& text, const std::string&) { return text; };
    return client;
}

}  // namespace dictova::AppleIntelligenceClientLive
