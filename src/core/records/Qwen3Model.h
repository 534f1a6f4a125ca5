/*
 * Ties the two Qwen3 models to their raw names, with a lookup back from a name and the facts and
 * labels shown for them. The lookup goes through allCases and rawValue, so a new model has to be
 * added to both.
 */
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <type_traits>

namespace dictova {

// The built-in Qwen3 speech models; the raw value is the model's name everywhere.
enum class Qwen3Model { standard, lite };

namespace Qwen3Models {
inline constexpr std::array<Qwen3Model, 2> allCases{Qwen3Model::standard, Qwen3Model::lite};
}

constexpr std::string_view rawValue(Qwen3Model model) {
    return model == Qwen3Model::standard ? "qwen3-asr-0.6b-coreml" : "qwen3-asr-0.6b-int8-coreml";
}

// The match is exact: "qwen3-asr-0.6b-int8-coreml" fails against standard and then matches lite,
// while an unknown name gives nullopt.
constexpr std::optional<Qwen3Model> qwen3ModelFromRawValue(std::string_view raw) {
    for (auto model : Qwen3Models::allCases) {
        if (rawValue(model) == raw) {
            return model;
        }
    }
    return std::nullopt;
}

constexpr std::optional<Qwen3Model> fromRawValue(std::type_identity<Qwen3Model>,
                                                 std::string_view raw) {
    return qwen3ModelFromRawValue(raw);
}

constexpr bool isQuantized(Qwen3Model model) {
    return model == Qwen3Model::lite;
}

// The unnamed parameter only selects the overload for this enum, as both models share one text.
constexpr std::string_view languageLabel(Qwen3Model) {
    return "Multilingual (30 languages)";
}

constexpr std::string_view recommendationLabel(Qwen3Model) {
    return "Recommended (CJK)";
}

}  // namespace dictova
