// Model name patterns: the input is a pattern, a NUL, then candidate names one per line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "core/catalog/ModelPatternMatcher.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace dictova;
    const auto [pattern, rest] =
        fuzz::splitAtNul(std::string_view(reinterpret_cast<const char*>(data), size));
    std::vector<ModelPatternMatcher::Candidate> candidates;
    std::size_t start = 0;
    // With <= an empty rest still yields one empty name, and a trailing newline yields a last
    // empty one. The limit of 64 bounds the work per input.
    while (start <= rest.size() && candidates.size() < 64) {
        const auto end = std::min(rest.find('\n', start), rest.size());
        const std::string_view name = rest.substr(start, end - start);
        // The flag follows from the length, so the input steers it: "a\nbb" gives "a" with false
        // and "bb" with true.
        candidates.push_back({std::string(name), name.size() % 2 == 0});
        (void)ModelPatternMatcher::matches(pattern, name);
        start = end + 1;
    }
    const auto chosen = ModelPatternMatcher::resolve(pattern, candidates);
    // Only patterns with * or ? are held to this check; for others the result is not compared.
    if (chosen && pattern.find_first_of("*?") != std::string_view::npos) {
        fuzz::require(ModelPatternMatcher::matches(pattern, *chosen),
                      "a resolved wildcard matches what it chose");
    }
    return 0;
}
