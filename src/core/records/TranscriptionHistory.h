#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/records/Transcript.h"

namespace dictova {

// The kept transcripts, newest first.
struct TranscriptionHistory {
    std::vector<Transcript> history;

    bool operator==(const TranscriptionHistory&) const = default;

    static constexpr auto fields() {
        return std::tuple{field("history", &TranscriptionHistory::history)};
    }

    // Puts `entry` first. A full list grows its room by a sixteenth, not twice over as a vector
    // does by itself: a long history would hold tens of megabytes of room it may never use.
    void addNewest(Transcript entry);

    // The document text of the history file. An empty text is a history that was never
    // written; anything else must be a whole, valid document (json::JsonError otherwise).
    static TranscriptionHistory fromJsonText(std::string_view text);
    std::string toJsonText() const;
    // The same text handed to `sink` in pieces as it is written, for a history too long to hold
    // its document whole beside it. Throws json::JsonError as toJsonText() does, possibly after
    // some pieces went out.
    void writeJsonText(const std::function<void(std::string_view)>& sink) const;
};

}  // namespace dictova
