#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/records/Transcript.h"

namespace dictova {

// The kept transcripts, newest first.
struct TranscriptionHistory {
    std::vector<Transcript> history;

    bool operator==(const TranscriptionHistory&) const = default;

    // The document text of the history file. An empty text is a history that was never
    // written; anything else must be a whole, valid document (json::JsonError otherwise).
    static TranscriptionHistory fromJsonText(std::string_view text);
    std::string toJsonText() const;
};

}  // namespace dictova

namespace dictova::json {
template <>
struct JsonTraits<TranscriptionHistory> {
    static TranscriptionHistory read(const Json& value, const std::string& path);
    static Json write(const TranscriptionHistory& history);
};
}  // namespace dictova::json
