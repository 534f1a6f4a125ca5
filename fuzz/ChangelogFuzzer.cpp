// The changelog shown after an update.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/catalog/ChangelogParser.h"

// No exception is caught here, so one thrown by the parser counts as a crash too.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)dictova::ChangelogParser::latestEntry(
        std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
