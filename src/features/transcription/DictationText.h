// The text rules of a dictation: the spoken force-quit command, whether Chinese output is
// converted to Traditional characters, and how a tail pass joins the live text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/records/DictovaSettings.h"

namespace dictova::DictationText {

// Case and accents folded, split at everything that is not a letter or digit, joined with
// single spaces: "Force quit, Dictová!" gives "force quit dictova".
std::string normalizedVoiceCommand(std::string_view text);

bool isForceQuitCommand(std::string_view text);

// Whether Simplified Chinese in the output becomes Traditional. Local mode follows the cloud
// rule: an output language that names another language (Japanese kanji) is left alone.
bool shouldConvertToTraditionalChinese(const DictovaSettings& settings);

// The largest k (at most 50) such that the last k characters of `first` are the first k of
// `second`.
std::size_t mergedTailText(std::string_view first, std::string_view second);

// The live text joined with the tail pass's text, for the order that waits for the tail.
std::string mergeTail(std::string_view instantText, std::string_view unconfirmedText,
                      const std::optional<std::string>& tailText);

// What the tail pass adds to the text already inserted, or none.
std::optional<std::string> tailDelta(const std::optional<std::string>& tailText,
                                     std::string_view unconfirmedText);

// User-perceived characters.
std::size_t characterCount(std::string_view text);

}  // namespace dictova::DictationText
