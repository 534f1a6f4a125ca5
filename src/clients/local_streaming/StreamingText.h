#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engines/whisper/WhisperEngine.h"

namespace dictova::streaming_text {

// Removes spaces and tabs at both ends; line breaks stay.
inline std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// The segments' texts with exactly one space between neighbours.
inline std::string joined(const std::vector<WhisperSegment>& segments) {
    std::string text;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i > 0) {
            text += ' ';
        }
        text += segments[i].text;
    }
    return text;
}

}  // namespace dictova::streaming_text
