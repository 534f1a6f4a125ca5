/*
 * Walks the Markdown line by line and gathers the first section whose level-two heading starts
 * with a version, leaving the loop at the next such heading. Sections before it, say "##
 * Unreleased", are skipped whole, since nothing is kept until a version heading has been met.
 */
#include "core/catalog/ChangelogParser.h"

#include <vector>

#include "core/rules/IcuRegex.h"
#include "core/rules/TextTrim.h"

namespace dictova::ChangelogParser {

namespace {

bool startsWithVersion(std::string_view headingText) {
    // Only the start is anchored: "1.4.0 - May" passes, "v1.4.0" does not.
    return icuregex::search(icuregex::fromUtf8(headingText),
                            icu::UnicodeString(u"^\\d+\\.\\d+\\.\\d+"));
}

}  // namespace

std::optional<std::string> latestEntry(std::string_view markdown) {
    std::string kept;
    bool started = false;
    size_t lineStart = 0;
    // With `<=`, text ending in a newline yields one last empty line, which the final trim
    // removes.
    while (lineStart <= markdown.size()) {
        size_t lineEnd = markdown.find('\n', lineStart);
        if (lineEnd == std::string_view::npos)
            lineEnd = markdown.size();
        const std::string_view line = markdown.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;

        if (line.starts_with("## ")) {
            if (started)
                break;
            if (!startsWithVersion(text::trimBlanks(line.substr(3))))
                continue;
            started = true;
            kept.append(line);
            continue;
        }
        if (started) {
            kept += '\n';
            kept.append(line);
        }
    }
    const std::string_view trimmed = text::trimWhitespaceAndNewlines(kept);
    if (trimmed.empty())
        return std::nullopt;
    return std::string(trimmed);
}

}  // namespace dictova::ChangelogParser
