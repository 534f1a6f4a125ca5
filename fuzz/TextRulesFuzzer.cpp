// The text rules with the user's own patterns: a rules document (removals then remappings),
// a NUL, then the dictated text they run on; and that text made safe to type.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "core/json/Json.h"
#include "core/rules/ControlCharacters.h"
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

    // What is typed into a window holds no control character but tab and newline.
    const std::string typed = text::withoutControlCharacters(text);
    for (std::size_t i = 0; i < typed.size(); ++i) {
        const auto c = static_cast<unsigned char>(typed[i]);
        fuzz::require((c >= 0x20 || c == '\t' || c == '\n') && c != 0x7F,
                      "no C0 control character or DEL is left");
        fuzz::require(!(c == 0xC2 && i + 1 < typed.size() &&
                        static_cast<unsigned char>(typed[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(typed[i + 1]) <= 0x9F),
                      "no C1 control character is left");
    }
    fuzz::require(text::withoutControlCharacters(typed) == typed, "a second pass changes nothing");
    return 0;
}
