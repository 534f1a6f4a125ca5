/*
 * Matches model names against plain names or shell wildcards, and turns a pattern into one
 * concrete model name. Resolving narrows the candidates in passes, by match, by download state and
 * by the absence of "turbo", and keeps their given order, so earlier candidates win ties.
 */
#include "core/catalog/ModelPatternMatcher.h"

#include <fnmatch.h>

#include "core/rules/IcuRegex.h"

namespace dictova::ModelPatternMatcher {

namespace {

bool isWildcard(std::string_view pattern) {
    // Brackets alone do not make a wildcard: "a[12]" is compared literally, yet in "a[12]*"
    // fnmatch reads them as a set.
    return pattern.find_first_of("*?") != std::string_view::npos;
}

bool fnmatchNoFlags(std::string_view pattern, std::string_view name) {
    // fnmatch reads C strings: an embedded NUL would silently cut either string short.
    if (pattern.find('\0') != std::string_view::npos || name.find('\0') != std::string_view::npos) {
        return false;
    }
    // The copies supply the terminating NUL that a string_view lacks. Without flags, "*" also
    // matches slashes and a leading dot.
    return fnmatch(std::string(pattern).c_str(), std::string(name).c_str(), 0) == 0;
}

bool containsTurbo(const std::string& name) {
    icu::UnicodeString folded = icuregex::fromUtf8(name);
    folded.foldCase();
    return folded.indexOf(icu::UnicodeString(u"turbo")) >= 0;
}

}  // namespace

bool matches(std::string_view pattern, std::string_view name) {
    if (isWildcard(pattern))
        return fnmatchNoFlags(pattern, name);
    return pattern == name;
}

std::optional<std::string> resolve(std::string_view pattern,
                                   const std::vector<Candidate>& candidates) {
    if (!isWildcard(pattern))
        return std::string(pattern);
    std::vector<const Candidate*> matching;
    bool anyDownloaded = false;
    for (const Candidate& candidate : candidates) {
        if (!fnmatchNoFlags(pattern, candidate.name))
            continue;
        matching.push_back(&candidate);
        anyDownloaded = anyDownloaded || candidate.isDownloaded;
    }
    if (matching.empty())
        return std::nullopt;
    std::vector<const Candidate*> group;
    for (const Candidate* candidate : matching) {
        // If nothing matching is downloaded, all matches stay in, so `group` is never empty here.
        // Given "a-turbo" (downloaded) and "a-base" (not), "a-*" resolves to "a-turbo".
        if (!anyDownloaded || candidate->isDownloaded)
            group.push_back(candidate);
    }
    for (const Candidate* candidate : group) {
        if (!containsTurbo(candidate->name))
            return candidate->name;
    }
    return group.front()->name;
}

}  // namespace dictova::ModelPatternMatcher
