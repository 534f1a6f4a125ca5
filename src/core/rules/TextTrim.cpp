/*
 * Trims text at both ends without copying: the result is a view into the caller's bytes and is
 * valid only as long as they are. One template walks the UTF-8 forwards, then backwards, and the
 * public functions differ only in the predicate they pass to it.
 */
#include "core/rules/TextTrim.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace dictova::text {

namespace {

bool isBlank(UChar32 c) {
    return c == u'\t' || u_charType(c) == U_SPACE_SEPARATOR;
}

bool isWhitespaceOrNewline(UChar32 c) {
    return isBlank(c) || (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

template <class Predicate>
std::string_view trim(std::string_view text, Predicate strip) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        // A negative c marks ill-formed UTF-8, which ends the trimming so that those bytes stay.
        if (c < 0 || !strip(c))
            break;
        start = next;
    }
    int32_t end = length;
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        // Bounded by start, so all-blank text ends as an empty view.
        U8_PREV(bytes, start, previous, c);
        if (c < 0 || !strip(c))
            break;
        end = previous;
    }
    return text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

}  // namespace

std::string_view trimWhitespaceAndNewlines(std::string_view text) {
    return trim(text, isWhitespaceOrNewline);
}

std::string_view trimBlanks(std::string_view text) {
    return trim(text, isBlank);
}

}  // namespace dictova::text
