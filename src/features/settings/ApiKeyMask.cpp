/*
 * Splits a key into user-perceived characters with ICU and builds the masked text from those
 * pieces, so that no cut falls inside a multi-byte character. A key longer than five characters
 * gives a mask of eight, which does not tell its real length.
 */
#include "features/settings/ApiKeyMask.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>
#include <vector>

namespace dictova {
namespace {

constexpr std::string_view bullet = "\u2022";

// The user-perceived characters of `text`, each as its UTF-8 bytes.
std::vector<std::string> graphemes(const std::string& text) {
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    std::vector<std::string> characters;
    if (U_FAILURE(status) || !breaks) {
        // No break data: code points are the next best count.
        for (int32_t i = 0; i < unicode.length();) {
            // Moves by one code point, so a surrogate pair, two UTF-16 units, stays in one piece.
            const int32_t next = unicode.moveIndex32(i, 1);
            std::string piece;
            unicode.tempSubStringBetween(i, next).toUTF8String(piece);
            characters.push_back(std::move(piece));
            i = next;
        }
        return characters;
    }
    breaks->setText(unicode);
    int32_t start = breaks->first();
    // Each boundary closes the piece the previous one opened: "ab" has boundaries 0, 1 and 2 and
    // gives two pieces.
    for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE;
         start = end, end = breaks->next()) {
        std::string piece;
        unicode.tempSubStringBetween(start, end).toUTF8String(piece);
        characters.push_back(std::move(piece));
    }
    return characters;
}

std::string bullets(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += bullet;
    }
    return text;
}

}  // namespace

std::optional<std::string> apiKeyMask(const std::string& key) {
    if (key.empty()) {
        return std::nullopt;
    }
    const auto characters = graphemes(key);
    // From six characters on, the first two and last two cannot overlap: "abcdef" shows ab, four
    // bullets and ef.
    if (characters.size() <= 5) {
        return bullets(characters.size());
    }
    const std::size_t n = characters.size();
    return characters[0] + characters[1] + bullets(4) + characters[n - 2] + characters[n - 1];
}

}  // namespace dictova
