#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dictova::ModelPatternMatcher {

struct Candidate {
    std::string name;
    bool isDownloaded = false;
};

// A pattern with "*" or "?" is a shell wildcard (fnmatch, no flags); anything else must be
// equal to the name.
bool matches(std::string_view pattern, std::string_view name);

// A plain name comes back unchanged. A wildcard picks among the matching candidates: downloaded
// ones first, and among those the first whose name lacks "turbo" in any letter case.
std::optional<std::string> resolve(std::string_view pattern,
                                   const std::vector<Candidate>& candidates);

}  // namespace dictova::ModelPatternMatcher
