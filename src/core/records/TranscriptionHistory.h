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

    // Told of an entry that cannot be written (a number that is not finite, a file location
    // that is not an absolute path) and why.
    using LeftOut = std::function<void(const Transcript& entry, const std::string& why)>;

    // The document text of the history file. An empty text is a history that was never
    // written; anything else must be a whole, valid document (json::JsonError otherwise).
    static TranscriptionHistory fromJsonText(std::string_view text);
    // With `leftOut`, an entry that cannot be written is left out of the text and `leftOut`
    // told of it: one bad entry never costs the others their place in the file. Without it
    // such an entry throws json::JsonError.
    std::string toJsonText(const LeftOut& leftOut = {}) const;
    // The same text handed to `sink` in pieces as it is written, for a history too long to hold
    // its document whole beside it. Throws json::JsonError as toJsonText() does, possibly after
    // some pieces went out.
    void writeJsonText(const std::function<void(std::string_view)>& sink,
                       const LeftOut& leftOut = {}) const;
};

}  // namespace dictova
