/*
 * Ties each Parakeet model to its raw name and its display labels, all usable at compile time. The
 * lookup by name searches allCases and compares with rawValue, so both directions share one set of
 * names.
 */
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <type_traits>

namespace dictova {

// The built-in Parakeet speech models; the raw value is the model's name everywhere
// (settings, model lists, engine calls).
enum class ParakeetModel { englishV2, multilingualV3 };

namespace ParakeetModels {
// A model missing from this array cannot be found by its name, even if rawValue knows it.
inline constexpr std::array<ParakeetModel, 2> allCases{ParakeetModel::englishV2,
                                                       ParakeetModel::multilingualV3};
}

// Whatever is not englishV2 gets the v3 name, so a third model would need its own branch here and
// in the labels below.
constexpr std::string_view rawValue(ParakeetModel model) {
    return model == ParakeetModel::englishV2 ? "parakeet-tdt-0.6b-v2-coreml"
                                             : "parakeet-tdt-0.6b-v3-coreml";
}

constexpr std::optional<ParakeetModel> parakeetModelFromRawValue(std::string_view raw) {
    for (auto model : ParakeetModels::allCases) {
        if (rawValue(model) == raw) {
            return model;
        }
    }
    return std::nullopt;
}

// The first argument carries no data: it selects the overload by enum type, since overloads cannot
// differ in return type alone.
constexpr std::optional<ParakeetModel> fromRawValue(std::type_identity<ParakeetModel>,
                                                    std::string_view raw) {
    return parakeetModelFromRawValue(raw);
}

constexpr bool isEnglishOnly(ParakeetModel model) {
    return model == ParakeetModel::englishV2;
}

constexpr std::string_view languageLabel(ParakeetModel model) {
    return model == ParakeetModel::englishV2 ? "English" : "Multilingual";
}

constexpr std::string_view recommendationLabel(ParakeetModel model) {
    return model == ParakeetModel::englishV2 ? "Recommended (English)"
                                             : "Recommended (Multilingual)";
}

}  // namespace dictova
