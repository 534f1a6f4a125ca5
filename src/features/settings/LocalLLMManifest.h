// Written beside a downloaded local language model, describing what the folder holds. Only its
// presence is ever checked; the keys are in field order.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "core/catalog/LocalLLMModelInfo.h"
#include "core/fields/Fields.h"

namespace dictova {

// A snapshot of the catalogue values that downloadLocalLLMModelFile writes as manifest.json once
// the model file is in place. The model's health status is not part of it.
struct LocalLLMManifest {
    std::string modelId;
    std::string displayName;
    std::string repo;
    std::string filename;
    std::string quantization;
    std::int64_t contextLength = 0;
    double recommendedRAMGB = 0;
    std::string parameters;

    bool operator==(const LocalLLMManifest&) const = default;

    // The braces fill the members by position, so this list must follow the declaration order. Six
    // of the eight members are strings, and swapping two of them would still compile.
    static LocalLLMManifest of(const LocalLLMModelInfo& model) {
        return {model.modelId,          model.displayName,  model.repo,
                model.filename,         model.quantization, model.contextLength,
                model.recommendedRAMGB, model.parameters};
    }

    // The names given here are the keys in the written file; a new member is left out of it until
    // it is listed here.
    static constexpr auto fields() {
        return std::tuple{field("modelId", &LocalLLMManifest::modelId),
                          field("displayName", &LocalLLMManifest::displayName),
                          field("repo", &LocalLLMManifest::repo),
                          field("filename", &LocalLLMManifest::filename),
                          field("quantization", &LocalLLMManifest::quantization),
                          field("contextLength", &LocalLLMManifest::contextLength),
                          field("recommendedRAMGB", &LocalLLMManifest::recommendedRAMGB),
                          field("parameters", &LocalLLMManifest::parameters)};
    }
};

}  // namespace dictova
