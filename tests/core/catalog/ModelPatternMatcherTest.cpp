/*
 * Checks matching a model name against a shell-like pattern and choosing one model from a list of
 * candidates. Matching answers yes or no for a single name; choosing also weighs whether a
 * candidate is downloaded and whether its name contains "turbo".
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/catalog/ModelPatternMatcher.h"

namespace dictova {
namespace {

namespace M = ModelPatternMatcher;

TEST(ModelPatternMatcher, MatchesLikeFnmatchWithoutFlags) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    // Only "*" and "?" make a text a pattern. In "large-v[0-9]*" the star is present, so the
    // brackets work as a set, but "large-v[0-9]" is compared letter by letter and matches only
    // itself. A backslash takes the special meaning from the next character.
    const Case cases[] = {
        {"base", "base", true},
        {"Base", "base", false},
        {"large*", "large-v3", true},
        {"large-v?", "large-v3", true},
        {"large-v?", "large-v10", false},
        {"*", "org/model.bin", true},  // "*" crosses slashes without FNM_PATHNAME
        {"*", ".hidden", true},        // and leading dots without FNM_PERIOD
        {"LARGE*", "large-v3", false},
        {"large-v[0-9]*", "large-v3-turbo", true},
        {"large-v[0-9]", "large-v[0-9]", true},  // brackets alone: no wildcard, plain equality
        {"large-v[0-9]", "large-v3", false},
        {"\\*", "*", true},
        {"a\\?", "a?", true},
        {"a\\?", "ab", false},
        {"*-turbo", "whisper-large-v3-turbo", true},
        {"", "", true},
        {"", "x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " vs " + c.name);
        EXPECT_EQ(M::matches(c.pattern, c.name), c.matches);
    }
    // The explicit length keeps the zero byte inside the name. Such a name is no match, even
    // though "a*" would fit the part before it.
    EXPECT_FALSE(M::matches("a*", std::string("ab\0c", 4)));
}

TEST(ModelPatternMatcher, ResolvePrefersDownloadedThenNonTurbo) {
    struct Case {
        const char* pattern;
        std::vector<M::Candidate> candidates;
        std::optional<std::string> expected;
    };
    // A pattern without wildcards is returned as it is, even if no candidate has that name.
    // Otherwise only matching candidates count: downloaded ones come first, then those without
    // "turbo" in any letter case, then the earlier in the list. So a downloaded turbo model beats
    // a plain one that is not downloaded, but loses to a plain one that is.
    const Case cases[] = {
        {"base", {}, "base"},
        {"base", {{"tiny", true}}, "base"},
        {"large*", {}, std::nullopt},
        {"large*", {{"tiny", true}, {"base", false}}, std::nullopt},
        {"large*", {{"large-v3-turbo", true}, {"large-v3", false}}, "large-v3-turbo"},
        {"large*", {{"large-v3-turbo", false}, {"large-v3", false}}, "large-v3"},
        {"large*", {{"large-v3-Turbo", false}, {"large-v3-TURBO", false}}, "large-v3-Turbo"},
        {"large*", {{"large-v2", false}, {"large-v3-turbo", true}, {"large-v3", true}}, "large-v3"},
        {"large*", {{"tiny", true}, {"large-v2", false}, {"large-v3", false}}, "large-v2"},
        {"*", {{"large-v3-tUrBo", false}, {"small", false}}, "small"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(M::resolve(c.pattern, c.candidates), c.expected);
    }
}

}  // namespace
}  // namespace dictova
