#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

#include "engines/common/EngineError.h"
#include "engines/whisper/GgmlModelFile.h"
#include "support/TemporaryFolder.h"

namespace dictova::ggml_file {
namespace {

// A Whisper model file with an all-zero header, no mel filters, no vocabulary and one F32
// tensor of the given shape, followed by `dataBytes` bytes of weights.
std::vector<char> whisperFile(const std::vector<std::int32_t>& shape, std::size_t dataBytes) {
    std::vector<std::int32_t> words{0x67676d6c};
    words.insert(words.end(), 11, 0);      // header
    words.insert(words.end(), {0, 0, 0});  // mel count, mel width, vocabulary
    words.push_back(static_cast<std::int32_t>(shape.size()));
    words.push_back(1);  // name length
    words.push_back(0);  // F32
    words.insert(words.end(), shape.begin(), shape.end());
    std::vector<char> bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    bytes.push_back('w');
    bytes.insert(bytes.end(), dataBytes, '\0');
    return bytes;
}

TEST(GgmlModelFile, TensorShapesAreCheckedBeforeTheyAreMultiplied) {
    struct Case {
        const char* name;
        std::vector<std::int32_t> shape;
        std::size_t dataBytes;
        bool accepted;
    };
    const Case cases[] = {
        {"small tensor with its weights", {2, 3}, 24, true},
        {"weights cut short", {2, 3}, 20, false},
        // 2^20 x 2^20 x 2^24 is 2^64, which wraps to 0 elements and 0 bytes of weights.
        {"product wraps to zero", {1 << 20, 1 << 20, 1 << 24}, 0, false},
        {"product beyond any real model", {1 << 20, 1 << 20, 2}, 0, false},
        {"zero dimension", {0, 4}, 0, false},
    };
    testing::TemporaryFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = folder.path() / "model.bin";
        const auto bytes = whisperFile(c.shape, c.dataBytes);
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (c.accepted) {
            EXPECT_EQ(check(file, Flavour::whisper, "Whisper").tensors, 1u);
        } else {
            EXPECT_THROW(check(file, Flavour::whisper, "Whisper"), EngineError);
        }
    }
}

}  // namespace
}  // namespace dictova::ggml_file
