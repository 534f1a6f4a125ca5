/*
 * Picks a badge text by comparing internalName exactly with three fixed names, so a wildcard
 * pattern that would cover one of them gets no badge.
 */
#include "features/settings/model_download/CuratedModelInfo.h"

#include "core/common/InterfaceText.h"

namespace dictova {

std::optional<std::string> CuratedModelInfo::badge() const {
    if (internalName == "parakeet-tdt-0.6b-v2-coreml") {
        return interfaceText("BEST FOR ENGLISH");
    }
    if (internalName == "parakeet-tdt-0.6b-v3-coreml") {
        return interfaceText("BEST FOR EUROPEAN LANGUAGES");
    }
    if (internalName == "qwen3-asr-0.6b-coreml") {
        return interfaceText("BEST FOR CHINESE & ASIAN LANGUAGES");
    }
    return std::nullopt;
}

}  // namespace dictova
