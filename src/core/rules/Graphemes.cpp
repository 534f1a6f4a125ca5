/*
 * Splits UTF-8 text into user-perceived characters, or just counts them, using ICU's character
 * break iterator. Both public functions pass a visitor to one shared boundary walk, and both fall
 * back to one character per byte when ICU cannot be set up, so the count equals the number of
 * clusters either way.
 */
#include "core/rules/Graphemes.h"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <cstdint>
#include <memory>

namespace dictova::text {

namespace {

// Byte offsets where user-perceived characters end; ICU's character break rules over the
// UTF-8 text in place.
template <class Visit>
bool forEachBoundary(std::string_view utf8, Visit visit) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, decltype(&utext_close)> text(
        utext_openUTF8(nullptr, utf8.data(), static_cast<int64_t>(utf8.size()), &status),
        &utext_close);
    std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> breaks(
        ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status), &ubrk_close);
    // One check covers both opens, because ICU calls do nothing once `status` holds a failure.
    if (U_FAILURE(status)) {
        return false;
    }
    ubrk_setUText(breaks.get(), text.get(), &status);
    if (U_FAILURE(status)) {
        return false;
    }
    // Each boundary ends one cluster and starts the next, so the ranges leave no gaps; empty text
    // yields no visit. Over UTF-8 the offsets are bytes: "é" precomposed followed by "a" gives 0
    // to 2, then 2 to 3.
    std::size_t start = 0;
    for (int32_t end = ubrk_next(breaks.get()); end != UBRK_DONE; end = ubrk_next(breaks.get())) {
        visit(start, static_cast<std::size_t>(end));
        start = static_cast<std::size_t>(end);
    }
    return true;
}

}  // namespace

std::vector<std::string_view> graphemeClusters(std::string_view utf8) {
    std::vector<std::string_view> clusters;
    const bool cut = forEachBoundary(utf8, [&](std::size_t start, std::size_t end) {
        clusters.push_back(utf8.substr(start, end - start));
    });
    if (!cut) {
        clusters.clear();
        for (std::size_t i = 0; i < utf8.size(); ++i) {
            clusters.push_back(utf8.substr(i, 1));
        }
    }
    return clusters;
}

std::size_t characterCount(std::string_view utf8) {
    std::size_t count = 0;
    if (!forEachBoundary(utf8, [&](std::size_t, std::size_t) { ++count; })) {
        return utf8.size();
    }
    return count;
}

}  // namespace dictova::text
