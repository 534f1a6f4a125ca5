#include "core/rules/ControlCharacters.h"

#include <unicode/utf8.h>

#include <cstdint>

namespace dictova::text {

namespace {

bool isControl(UChar32 c) {
    return (c >= 0 && c < 0x20 && c != u'\t' && c != u'\n') || (c >= 0x7F && c <= 0x9F);
}

}  // namespace

std::string withoutControlCharacters(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    std::string kept;
    kept.reserve(text.size());
    for (int32_t at = 0; at < length;) {
        const int32_t start = at;
        UChar32 c;
        U8_NEXT(bytes, at, length, c);
        if (c < 0) {
            // Kept as it was, a stray lead byte could meet a continuation byte once the control
            // character between them is gone, and make a C1 character of its own.
            kept += "\xEF\xBF\xBD";
        } else if (!isControl(c)) {
            kept.append(text.data() + start, static_cast<std::size_t>(at - start));
        }
    }
    return kept;
}

}  // namespace dictova::text
