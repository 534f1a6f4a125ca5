#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "engines/WavSamples.h"
#include "support/TemporaryFolder.h"

namespace dictova::test {
namespace {

void putU32(std::string& out, std::uint32_t v) {
    out.append(reinterpret_cast<const char*>(&v), 4);
}
void putU16(std::string& out, std::uint16_t v) {
    out.append(reinterpret_cast<const char*>(&v), 2);
}

// A recorder that never finished its file leaves the data size at 0xFFFFFFFF: the test
// helpers read such a file as the program does, taking only the samples that are there
// instead of allocating 4 GB.
TEST(WavSamples, AClaimedDataSizeBeyondTheFileYieldsWhatIsThere) {
    std::string wav = "RIFF";
    putU32(wav, 0xFFFFFFFF);
    wav += "WAVEfmt ";
    putU32(wav, 16);
    putU16(wav, 1);
    putU16(wav, 1);
    putU32(wav, 16000);
    putU32(wav, 32000);
    putU16(wav, 2);
    putU16(wav, 16);
    wav += "data";
    putU32(wav, 0xFFFFFFFF);
    putU16(wav, 16384);
    putU16(wav, static_cast<std::uint16_t>(-16384));

    testing::TemporaryFolder folder;
    const auto file = folder.path() / "unfinished.wav";
    std::ofstream(file, std::ios::binary)
        .write(wav.data(), static_cast<std::streamsize>(wav.size()));
    EXPECT_EQ(readWav(file), (std::vector<float>{0.5f, -0.5f}));
}

}  // namespace
}  // namespace dictova::test
