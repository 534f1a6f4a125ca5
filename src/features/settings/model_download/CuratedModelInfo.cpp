#include "features/settings/model_download/CuratedModelInfo.h"

namespace dictova {

std::optional<std::string> CuratedModelInfo::badge() const {
    if (internalName == "parakeet-tdt-0.6b-v2-coreml") {
        return "BEST FOR ENGLISH";
    }
    if (internalName == "parakeet-tdt-0.6b-v3-coreml") {
        return "BEST FOR EUROPEAN LANGUAGES";
    }
    if (internalName == "qwen3-asr-0.6b-coreml") {
        return "BEST FOR CHINESE & ASIAN LANGUAGES";
    }
    return std::nullopt;
}

}  // namespace dictova
