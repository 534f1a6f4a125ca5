#include "core/rules/WordRemappingApplier.h"

#include "core/rules/IcuRegex.h"
#include "core/rules/TextTrim.h"

namespace dictova::WordRemappingApplier {

namespace {

void replaceLiteral(icu::UnicodeString& text, std::u16string_view from, std::u16string_view to) {
    text.findAndReplace(icu::UnicodeString(from.data(), static_cast<int32_t>(from.size())),
                        icu::UnicodeString(to.data(), static_cast<int32_t>(to.size())));
}

// The user types \n, \t and \r for control characters and \\ for a backslash; every other
// backslash is literal. The result is a regular-expression replacement template, so the
// remaining backslashes are doubled; "$0" keeps its template meaning.
icu::UnicodeString replacementTemplate(std::string_view replacement) {
    icu::UnicodeString result = icuregex::fromUtf8(replacement);
    const char16_t placeholder[] = {0};
    replaceLiteral(result, u"\\\\", std::u16string_view(placeholder, 1));
    replaceLiteral(result, u"\\n", u"\n");
    replaceLiteral(result, u"\\t", u"\t");
    replaceLiteral(result, u"\\r", u"\r");
    replaceLiteral(result, std::u16string_view(placeholder, 1), u"\\");
    replaceLiteral(result, u"\\", u"\\\\");
    return result;
}

}  // namespace

std::string apply(std::string_view text, const std::vector<WordRemapping>& remappings) {
    icu::UnicodeString current = icuregex::fromUtf8(text);
    bool changed = false;
    for (const WordRemapping& rule : remappings) {
        if (!rule.isEnabled)
            continue;
        const std::string_view match = text::trimWhitespaceAndNewlines(rule.match);
        if (match.empty())
            continue;
        icu::UnicodeString expression(u"(?<!\\w)");
        expression.append(icuregex::escapePattern(icuregex::fromUtf8(match))).append(u"(?!\\w)");
        auto replaced = icuregex::replaceAll(current, expression, UREGEX_CASE_INSENSITIVE,
                                             replacementTemplate(rule.replacement));
        if (replaced && *replaced != current) {
            current = std::move(*replaced);
            changed = true;
        }
    }
    // Untouched text goes back as it came, invalid UTF-8 included.
    if (!changed)
        return std::string(text);
    return icuregex::toUtf8(current);
}

}  // namespace dictova::WordRemappingApplier
