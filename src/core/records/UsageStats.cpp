#include "core/records/UsageStats.h"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <memory>

namespace dictova {

void UsageStats::addDictation(std::int64_t characterCount, double duration, Date now) {
    totalDurationSeconds += duration;
    totalCharacterCount += characterCount;
    sessionCount += 1;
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
    if (utf8Text.empty()) {
        return 0;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, decltype(&utext_close)> text(
        utext_openUTF8(nullptr, utf8Text.data(), static_cast<int64_t>(utf8Text.size()), &status),
        &utext_close);
    std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> breaks(
        ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status), &ubrk_close);
    if (U_FAILURE(status)) {
        return static_cast<std::int64_t>(utf8Text.size());
    }
    ubrk_setUText(breaks.get(), text.get(), &status);
    if (U_FAILURE(status)) {
        return static_cast<std::int64_t>(utf8Text.size());
    }
    std::int64_t count = 0;
    ubrk_first(breaks.get());
    while (ubrk_next(breaks.get()) != UBRK_DONE) {
        ++count;
    }
    return count;
}

UsageStats UsageStats::fromJsonText(std::string_view text) {
    return json::readDocument<UsageStats>(text);
}

std::string UsageStats::toJsonText() const {
    return json::writeDocument(*this);
}

}  // namespace dictova
