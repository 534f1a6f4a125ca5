/*
 * ICU checks UTF-8 and finds character boundaries here, while the address helpers cut string views
 * by hand. The WebSocket check relies on the host extraction, so an address without a host fails
 * both.
 */
#include "clients/streaming_transcription/RealtimeText.h"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <memory>

namespace dictova::RealtimeText {

bool isValidUtf8(std::string_view bytes) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    // A null destination of size zero makes ICU measure only: well-formed text such as "abc" ends
    // in the overflow status, which counts as valid, and malformed bytes end in another error.
    u_strFromUTF8(nullptr, 0, &length, bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    return status == U_BUFFER_OVERFLOW_ERROR || U_SUCCESS(status);
}

std::string firstCharacters(std::string_view text, std::size_t count) {
    if (text.size() <= count) {
        return std::string(text);  // never more characters than bytes
    }
    const auto unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    std::string out;
    if (U_FAILURE(status) || !characters) {
        return out;
    }
    characters->setText(unicode);
    int32_t end = characters->first();
    for (std::size_t i = 0; i < count; ++i) {
        const int32_t next = characters->next();
        if (next == icu::BreakIterator::DONE) {
            break;
        }
        // Advances only on a real boundary, so text with fewer than `count` characters comes back
        // whole.
        end = next;
    }
    unicode.tempSubString(0, end).toUTF8String(out);
    return out;
}

std::string hostOf(std::string_view url) {
    const auto scheme = url.find("://");
    if (scheme == std::string_view::npos) {
        return "";
    }
    std::string_view rest = url.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    // The path is already gone, so an '@' found here ends user info: "user:pw@host:80" becomes
    // "host:80".
    if (const auto at = rest.rfind('@'); at != std::string_view::npos) {
        rest = rest.substr(at + 1);
    }
    // An IPv6 literal holds colons itself: "[::1]:8080" must give "[::1]", where the cut below
    // would give "[". Without a closing bracket, npos + 1 wraps to 0 and the host is empty.
    if (!rest.empty() && rest.front() == '[') {
        return std::string(rest.substr(0, rest.find(']') + 1));
    }
    return std::string(rest.substr(0, rest.find(':')));
}

bool isWebSocketBase(std::string_view base) {
    const bool secure = base.rfind("wss://", 0) == 0;
    const bool plain = base.rfind("ws://", 0) == 0;
    return (secure || plain) && !hostOf(base).empty();
}

}  // namespace dictova::RealtimeText
