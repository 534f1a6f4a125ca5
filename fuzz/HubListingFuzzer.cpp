// The model hub's repository listing, and which of its entries would be downloaded.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "FuzzSupport.h"
#include "engines/hub/HubRepository.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace dictova;
    try {
        for (const auto& entry :
             HubRepository::decodeListing(std::string_view(reinterpret_cast<const char*>(data), size))) {
            if (HubRepository::isListedFile(entry)) {
                (void)HubRepository::encodePath(entry.path);
            }
        }
    } catch (const std::runtime_error&) {
    }
    return 0;
}
