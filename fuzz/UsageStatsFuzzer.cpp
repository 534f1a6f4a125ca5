// The statistics file, and counting one more dictation on whatever it held.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzSupport.h"
#include "core/json/Json.h"
#include "core/records/UsageStats.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace dictova;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    UsageStats stats;
    try {
        stats = UsageStats::fromJsonText(text);
    } catch (const json::JsonError&) {
        return 0;
    }
    // Checked before the dictation is added, so it covers the values exactly as the file gave
    // them.
    fuzz::require(UsageStats::fromJsonText(stats.toJsonText()) == stats,
                  "written statistics read back equal");
    // The input serves twice, as the statistics file and as the dictated text, so the new count
    // lands on whatever totals were read.
    stats.addDictation(UsageStats::characterCount(text), 1.5, Date{0});
    (void)stats.toJsonText();
    return 0;
}
