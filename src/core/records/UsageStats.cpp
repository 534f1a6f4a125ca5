#include "core/records/UsageStats.h"

#include <limits>

#include "core/rules/Graphemes.h"

namespace dictova {

namespace {

// The totals come from a file the user can edit: a count already at the limit stays there
// instead of wrapping to a negative number.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum))
        return sum;
    return b > 0 ? std::numeric_limits<std::int64_t>::max()
                 : std::numeric_limits<std::int64_t>::min();
}

}  // namespace

void UsageStats::addDictation(std::int64_t characterCount, double duration, Date now) {
    totalDurationSeconds += duration;
    totalCharacterCount = saturatingAdd(totalCharacterCount, characterCount);
    sessionCount = saturatingAdd(sessionCount, 1);
    lastUpdated = now;
}

double UsageStats::timeSavedMinutes() const {
    const double saved = static_cast<double>(totalCharacterCount) / 200 - totalMinutes();
    return saved > 0 ? saved : 0;
}

double UsageStats::charactersPerMinute() const {
    const double minutes = totalMinutes();
    return minutes > 0 ? static_cast<double>(totalCharacterCount) / minutes : 0;
}

std::int64_t UsageStats::characterCount(std::string_view utf8Text) {
    return static_cast<std::int64_t>(text::characterCount(utf8Text));
}

UsageStats UsageStats::fromJsonText(std::string_view text) {
    return json::readDocument<UsageStats>(text);
}

std::string UsageStats::toJsonText() const {
    return json::writeDocument(*this);
}

}  // namespace dictova
