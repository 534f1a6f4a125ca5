// A hotkey as the settings hold it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzSupport.h"
#include "core/hotkey/HotKey.h"
#include "core/json/Json.h"

// Text that is no hotkey throws JsonError and ends the run quietly. A hotkey that reads is
// formatted for display, then written and read again to show that nothing gets lost.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace dictova;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const auto hotKey = json::readDocument<HotKey>(text);
        (void)hotKeyDisplayString(hotKey.key, hotKey.modifiers);
        fuzz::require(json::readDocument<HotKey>(json::writeDocument(hotKey)) == hotKey,
                      "written hotkey reads back equal");
    } catch (const json::JsonError&) {
    }
    return 0;
}
