// The structural check of Whisper and Parakeet model files, which runs before the engine
// trusts a file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzSupport.h"
#include "engines/whisper/GgmlModelFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace dictova;
    if (size == 0) {
        return 0;
    }
    const auto& file =
        fuzz::inputFile(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    const auto flavour = data[0] % 2 ? ggml_file::Flavour::parakeet : ggml_file::Flavour::whisper;
    try {
        (void)ggml_file::check(file, flavour, "model");
    } catch (const EngineError&) {
    }
    return 0;
}
