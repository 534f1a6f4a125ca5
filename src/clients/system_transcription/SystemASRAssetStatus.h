#pragma once

namespace dictova {

// The state of one locale's language pack: no pack exists for it, one can be downloaded, or
// one is on the machine.
enum class SystemASRAssetStatus { unsupported, supported, installed };

}  // namespace dictova
