// The settings file: whatever reads must write a text that reads back to the same settings.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzSupport.h"
#include "core/json/Json.h"
#include "core/records/DictovaSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace dictova;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    DictovaSettings settings;
    try {
        settings = DictovaSettings::fromJsonText(text);
    } catch (const json::JsonError&) {
        return 0;
    }
    const std::string written = settings.toJsonText();
    fuzz::require(DictovaSettings::fromJsonText(written) == settings,
                  "written settings read back equal");
    return 0;
}
