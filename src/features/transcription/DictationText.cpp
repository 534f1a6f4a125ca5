/*
 * Treats dictated text as lists of user-perceived characters: it recognises the spoken quit
 * command, decides on Traditional conversion and joins a tail pass to the live text. Both joins
 * split their texts with graphemeClusters, compare whole characters and turn the matched count
 * back into a byte offset with byteLength. mergeTail rebuilds the complete text, while tailDelta
 * answers just the addition to text already inserted. No state is kept between calls, and the
 * views used inside point into the caller's strings, so results are copied out.
 */
#include "features/transcription/DictationText.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <vector>

#include "core/rules/Graphemes.h"
#include "core/rules/TextTrim.h"

namespace dictova::DictationText {
namespace {

// Every length and cut below is in user-perceived characters: a cut by code points splits
// "कि" into a consonant and a lone vowel sign, or a flag into two letters, and pastes the half.
using Characters = std::vector<std::string_view>;

// The bytes of the first `count` characters.
std::size_t byteLength(const Characters& characters, std::size_t count) {
    std::size_t bytes = 0;
    // `count` must not exceed the list's size. With "कि" as the first character, a count of 1
    // gives 6 bytes: two code points of 3 bytes each.
    for (std::size_t i = 0; i < count; ++i) {
        bytes += characters[i].size();
    }
    return bytes;
}

bool startsWithCharacters(const Characters& text, const Characters& prefix) {
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin());
}

bool endsWithCharacters(const Characters& text, const Characters& suffix) {
    // The size test comes first because the iterator arithmetic would otherwise step before the
    // beginning; an empty suffix matches every text.
    return text.size() >= suffix.size() &&
           std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<long>(suffix.size()));
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::string normalizedVoiceCommand(std::string_view text) {
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    unicode.foldCase();
    UErrorCode status = U_ZERO_ERROR;
    // NFD splits an accented letter into its base letter and a combining mark, which the loop
    // below drops. If ICU fails, the text goes on merely case-folded.
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_SUCCESS(status)) {
        icu::UnicodeString decomposed = nfd->normalize(unicode, status);
        if (U_SUCCESS(status)) {
            unicode = decomposed;
        }
    }
    std::vector<std::string> pieces;
    icu::UnicodeString piece;
    auto flush = [&] {
        if (!piece.isEmpty()) {
            std::string utf8;
            piece.toUTF8String(utf8);
            pieces.push_back(std::move(utf8));
            piece.remove();
        }
    };
    for (int32_t i = 0; i < unicode.length();) {
        const UChar32 c = unicode.char32At(i);
        i += U16_LENGTH(c);
        // Skipped without a flush: "á" is now "a" plus a mark, and a mark taken as a separator
        // would break the word there.
        if (u_charType(c) == U_NON_SPACING_MARK) {
            continue;
        }
        if (u_isalnum(c)) {
            piece.append(c);
        } else {
            flush();
        }
    }
    flush();
    std::string joined;
    for (const auto& p : pieces) {
        joined += (joined.empty() ? "" : " ") + p;
    }
    return joined;
}

bool isForceQuitCommand(std::string_view text) {
    const std::string normalized = normalizedVoiceCommand(text);
    return normalized == "force quit dictova now" || normalized == "force quit dictova";
}

bool shouldConvertToTraditionalChinese(const DictovaSettings& settings) {
    const std::string& mode = settings.transcriptionMode;
    if (mode == "local" || mode == "cloud") {
        const std::string language = settings.outputLanguage.value_or("");
        if (language == "zh-Hans") {
            return false;
        }
        return language.empty() || language == "auto" || startsWith(language, "zh");
    }
    if (mode == "system") {
        const std::string locale = settings.systemTranscriptionLocale.value_or("");
        // With no locale set the answer is yes, as it is for an empty output language above.
        if (locale.empty()) {
            return true;
        }
        if (startsWith(locale, "zh-Hans")) {
            return false;
        }
        return startsWith(locale, "zh");
    }
    return false;
}

std::size_t mergedTailText(std::string_view first, std::string_view second) {
    const Characters a = text::graphemeClusters(first);
    const Characters b = text::graphemeClusters(second);
    const std::size_t limit = std::min({a.size(), b.size(), std::size_t{50}});
    // Counting down makes the first match the longest: "turn the li" and "light on" start at k = 8
    // and match at k = 2, "li".
    for (std::size_t k = limit; k > 0; --k) {
        if (std::equal(b.begin(), b.begin() + static_cast<long>(k),
                       a.end() - static_cast<long>(k))) {
            return k;
        }
    }
    return 0;
}

std::string mergeTail(std::string_view instantText, std::string_view unconfirmedText,
                      const std::optional<std::string>& tailText) {
    if (!tailText || tailText->empty()) {
        return std::string(instantText);
    }
    const std::string_view tail = *tailText;
    if (unconfirmedText.empty()) {
        return std::string(instantText) + " " + std::string(tail);
    }
    const std::string_view instant = text::trimBlanks(instantText);
    const Characters instantCharacters = text::graphemeClusters(instant);
    const Characters unconfirmed = text::graphemeClusters(unconfirmedText);
    // The live text does not end in the unconfirmed words, so there is no sure place to cut; the
    // longer text wins, and a tie keeps the live one.
    if (!endsWithCharacters(instantCharacters, unconfirmed)) {
        return std::string(characterCount(tail) > characterCount(instantText) ? tail : instantText);
    }
    // The unconfirmed ending gives way to the tail's hearing of it: "We met in the" without "in
    // the" leaves "We met", and the tail "in the park" makes it "We met in the park".
    const std::string_view base = text::trimBlanks(instant.substr(
        0, byteLength(instantCharacters, instantCharacters.size() - unconfirmed.size())));
    if (base.empty()) {
        return std::string(tail);
    }
    const std::size_t overlap = mergedTailText(base, tail);
    const std::string_view rest =
        text::trimBlanks(tail.substr(byteLength(text::graphemeClusters(tail), overlap)));
    if (!rest.empty()) {
        return std::string(base) + " " + std::string(rest);
    }
    return std::string(base);
}

std::optional<std::string> tailDelta(const std::optional<std::string>& tailText,
                                     std::string_view unconfirmedText) {
    const std::string_view tail = text::trimBlanks(tailText ? *tailText : std::string_view());
    const std::string_view unconfirmed = text::trimBlanks(unconfirmedText);
    if (tail.empty()) {
        return std::nullopt;
    }
    const Characters t = text::graphemeClusters(tail);
    const Characters u = text::graphemeClusters(unconfirmed);
    std::string_view candidate;
    if (u.empty()) {
        candidate = tail;
    } else if (startsWithCharacters(t, u)) {
        candidate = tail.substr(byteLength(t, u.size()));
    } else if (const auto at = std::search(t.begin(), t.end(), u.begin(), u.end()); at != t.end()) {
        candidate = tail.substr(byteLength(t, static_cast<std::size_t>(at - t.begin()) + u.size()));
    } else if (u.size() + 2 >= t.size()) {
        // Nothing matched and the tail is at most two characters longer, so it counts as another
        // hearing of the same words: 8 unconfirmed against 10 adds nothing, 7 against 10 goes on
        // to the cut below.
        return std::nullopt;
    } else {
        // Without a match, position decides: as many characters as were unconfirmed are taken as
        // already inserted.
        candidate = tail.substr(byteLength(t, u.size()));
    }
    // Trimmed here, so whoever inserts the delta supplies the separating space.
    const std::string_view delta = text::trimBlanks(candidate);
    if (delta.empty()) {
        return std::nullopt;
    }
    return std::string(delta);
}

std::size_t characterCount(std::string_view text) {
    return text::characterCount(text);
}

}  // namespace dictova::DictationText
