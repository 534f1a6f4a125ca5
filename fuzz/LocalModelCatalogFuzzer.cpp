// The local language models' catalogue entries.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/catalog/LocalLLMModelInfo.h"
#include "core/json/Json.h"

// One input is a whole list of entries, and each is taken through its address and its Json form.
// Only JsonError is an expected outcome; other exceptions escape and stop the fuzzer.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace dictova;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        for (const auto& model : json::readDocument<std::vector<LocalLLMModelInfo>>(text)) {
            (void)model.downloadURL();
            (void)json::write(model);
        }
    } catch (const json::JsonError&) {
    }
    return 0;
}
