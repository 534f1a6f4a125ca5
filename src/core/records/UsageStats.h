#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "core/json/Json.h"

namespace dictova {

// Running totals over every finished dictation, shown on the Home tab.
struct UsageStats {
    double totalDurationSeconds = 0;
    std::int64_t totalCharacterCount = 0;
    std::int64_t sessionCount = 0;
    std::optional<Date> lastUpdated;

    bool operator==(const UsageStats&) const = default;

    static constexpr auto fields() {
        return std::tuple{field("totalDurationSeconds", &UsageStats::totalDurationSeconds),
                          field("totalCharacterCount", &UsageStats::totalCharacterCount),
                          field("sessionCount", &UsageStats::sessionCount),
                          field("lastUpdated", &UsageStats::lastUpdated)};
    }

    void addDictation(std::int64_t characterCount, double duration, Date now = Date::now());

    double totalMinutes() const { return totalDurationSeconds / 60; }
    // Typing at 200 characters a minute against the time spoken; never negative.
    double timeSavedMinutes() const;
    double charactersPerMinute() const;

    // Characters as the user sees them (extended grapheme clusters) in UTF-8 text: "é" counts
    // one whether precomposed or with a combining accent, and so does a flag.
    static std::int64_t characterCount(std::string_view utf8Text);

    // The document text of the statistics file; an empty text is the default value.
    static UsageStats fromJsonText(std::string_view text);
    std::string toJsonText() const;
};

inline const UsageStats defaultUsageStats{};

}  // namespace dictova
