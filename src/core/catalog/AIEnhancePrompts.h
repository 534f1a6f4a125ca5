#pragma once

#include <optional>
#include <string>

#include "core/catalog/AppCategory.h"

namespace dictova::AIEnhancePrompts {

// `outputLanguage` is a language code compared exactly ("auto" or none: keep the speaker's
// language). A custom prompt that is blank after trimming counts as absent; otherwise it replaces
// the category's text, never the base text or the language instruction.

// For the cloud chat providers.
std::string systemPrompt(const std::optional<std::string>& outputLanguage,
                         AppCategory category = AppCategory::unknown,
                         const std::optional<std::string>& customPrompt = std::nullopt);
// Short prompt for the on-device system model.
std::string compactSystemPrompt(const std::optional<std::string>& outputLanguage,
                                AppCategory category,
                                const std::optional<std::string>& customPrompt);
// For the local language model.
std::string localModelSystemPrompt(const std::optional<std::string>& outputLanguage,
                                   AppCategory category,
                                   const std::optional<std::string>& customPrompt);

// The "FORMAT:" text of a category: what a custom prompt replaces. None for `unknown`.
std::optional<std::string> categoryFormatInstructions(AppCategory category);
// One-line form for the compact prompt. None for `unknown`.
std::optional<std::string> categoryContextLine(AppCategory category);
std::string outputLanguageInstruction(const std::optional<std::string>& outputLanguage);
std::string shortLanguageInstruction(const std::optional<std::string>& outputLanguage);

}  // namespace dictova::AIEnhancePrompts
