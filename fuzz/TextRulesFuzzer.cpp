// The text rules with the user's own patterns: a rules document (removals then remappings),
// a NUL, then the dictated text they run on.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "core/json/Json.h"
#include "core/rules/WordRemappingApplier.h"
#include "core/rules/WordRemovalApplier.h"
#include "core/rules/WordRules.h"

namespace {

struct Rules {
    std::vector<dictova::WordRemoval> removals;
    std::vector<dictova::WordRemapping> remappings;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace dictova;
    const auto [document, text] =
        fuzz::splitAtNul(std::string_view(reinterpret_cast<const char*>(data), size));
    Rules rules;
    try {
        const json::Json value = json::parse(document);
        if (value.is_object() && value.contains("removals")) {
            rules.removals = json::read<std::vector<WordRemoval>>(value["removals"], "removals");
        }
        if (value.is_object() && value.contains("remappings")) {
            rules.remappings =
                json::read<std::vector<WordRemapping>>(value["remappings"], "remappings");
        }
    } catch (const json::JsonError&) {
        return 0;
    }
    const auto removed = WordRemovalApplier::apply(text, rules.removals);
    (void)WordRemappingApplier::apply(removed, rules.remappings);
    (void)WordRemovalApplier::cleanUpPunctuationAndSpacing(text);
    return 0;
}
