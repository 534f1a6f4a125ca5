#pragma once

#include "clients/apple_intelligence/AppleIntelligenceClient.h"

namespace dictova::AppleIntelligenceClientLive {

// No system language model on this platform: never available, and enhance returns the text
// unchanged without failing, so a stored choice of this provider still dictates.
AppleIntelligenceClient liveValue();

}  // namespace dictova::AppleIntelligenceClientLive
