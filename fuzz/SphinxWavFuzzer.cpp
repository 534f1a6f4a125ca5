// The bounded 16 kHz WAV reader of the system speech recogniser.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "FuzzSupport.h"
#include "engines/sphinx/SphinxRecognizer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace dictova;
    const auto& file = fuzz::inputFile(std::string_view(reinterpret_cast<const char*>(data), size));
    try {
        (void)readWav16kMono(file);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
