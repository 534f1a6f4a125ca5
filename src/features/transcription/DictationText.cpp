#include "features/transcription/DictationText.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <vector>

#include "core/records/UsageStats.h"
#include "core/rules/TextTrim.h"

namespace dictova::DictationText {
namespace {

std::u32string toCodePoints(std::string_view text) {
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    std::u32string result;
    for (int32_t i = 0; i < unicode.length();) {
        const UChar32 c = unicode.char32At(i);
        result.push_back(static_cast<char32_t>(c));
        i += U16_LENGTH(c);
    }
    return result;
}

std::string toUtf8(const std::u32string& text) {
    icu::UnicodeString unicode;
    for (char32_t c : text) {
        unicode.append(static_cast<UChar32>(c));
    }
    std::string result;
    unicode.toUTF8String(result);
    return result;
}

std::u32string trimmed(std::string_view text) {
    return toCodePoints(text::trimBlanks(text));
}

std::u32string trimBlanks32(const std::u32string& text) {
    return toCodePoints(text::trimBlanks(toUtf8(text)));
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
    const std::u32string a = toCodePoints(first);
    const std::u32string b = toCodePoints(second);
    const std::size_t limit = std::min({a.size(), b.size(), std::size_t{50}});
    for (std::size_t k = limit; k > 0; --k) {
        if (a.compare(a.size() - k, k, b, 0, k) == 0) {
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
    const std::string& tail = *tailText;
    const std::u32string instant = trimmed(instantText);
    const std::u32string unconfirmed = toCodePoints(unconfirmedText);
    if (unconfirmed.empty()) {
        return std::string(instantText) + " " + tail;
    }
    const bool endsWithUnconfirmed =
        instant.size() >= unconfirmed.size() &&
        instant.compare(instant.size() - unconfirmed.size(), unconfirmed.size(), unconfirmed) == 0;
    if (!endsWithUnconfirmed) {
        return toCodePoints(tail).size() > toCodePoints(instantText).size()
                   ? tail
                   : std::string(instantText);
    }
    const std::u32string base =
        trimBlanks32(instant.substr(0, instant.size() - unconfirmed.size()));
    const std::string baseText = toUtf8(base);
    const std::size_t overlap = mergedTailText(baseText, tail);
    const std::u32string rest = trimBlanks32(toCodePoints(tail).substr(overlap));
    if (base.empty()) {
        return tail;
    }
    if (!rest.empty()) {
        return baseText + " " + toUtf8(rest);
    }
    return baseText;
}

std::optional<std::string> tailDelta(const std::optional<std::string>& tailText,
                                     std::string_view unconfirmedText) {
    const std::u32string tail = trimmed(tailText.value_or(""));
    const std::u32string unconfirmed = trimmed(unconfirmedText);
    if (tail.empty()) {
        return std::nullopt;
    }
    std::u32string candidate;
    if (unconfirmed.empty()) {
        candidate = tail;
    } else if (tail.compare(0, unconfirmed.size(), unconfirmed) == 0) {
        candidate = tail.substr(unconfirmed.size());
    } else if (const auto at = tail.find(unconfirmed); at != std::u32string::npos) {
        candidate = tail.substr(at + unconfirmed.size());
    } else if (unconfirmed.size() + 2 >= tail.size()) {
        return std::nullopt;
    } else {
        candidate = tail.substr(unconfirmed.size());
    }
    const std::u32string delta = trimBlanks32(candidate);
    if (delta.empty()) {
        return std::nullopt;
    }
    return toUtf8(delta);
}

std::size_t characterCount(std::string_view text) {
    return static_cast<std::size_t>(UsageStats::characterCount(text));
}

}  // namespace dictova::DictationText
