// The history file: whatever reads must write a text that reads back to the same history.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzSupport.h"
#include "core/json/Json.h"
#include "core/records/TranscriptionHistory.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace dictova;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TranscriptionHistory history;
    try {
        history = TranscriptionHistory::fromJsonText(text);
    } catch (const json::JsonError&) {
        return 0;
    }
    const std::string written = history.toJsonText();
    fuzz::require(TranscriptionHistory::fromJsonText(written) == history,
                  "written history reads back equal");
    return 0;
}
