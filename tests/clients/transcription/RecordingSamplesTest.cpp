// The two readers that turn a recording into 16 kHz samples for the engines, fed WAV headers
// with rates from the plausible to the absurd.
#include "clients/transcription/RecordingSamples.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "clients/speech_models/SpeechAudioFile.h"
#include "support/TemporaryFolder.h"

namespace dictova {
namespace {

void putLE(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// A 16-bit mono PCM WAV of `frames` silent frames that declares `rate`.
std::string silentWav(std::uint32_t rate, std::uint32_t frames) {
    const std::uint32_t dataBytes = frames * 2;
    std::string wav = "RIFF";
    putLE(wav, 36 + dataBytes, 4);
    wav += "WAVEfmt ";
    putLE(wav, 16, 4);
    putLE(wav, 1, 2);         // PCM
    putLE(wav, 1, 2);         // one channel
    putLE(wav, rate, 4);      // frames per second
    putLE(wav, rate * 2, 4);  // bytes per second
    putLE(wav, 2, 2);         // bytes per frame
    putLE(wav, 16, 2);        // bits per sample
    wav += "data";
    putLE(wav, dataBytes, 4);
    wav.append(dataBytes, '\0');
    return wav;
}

TEST(RecordingSamplesTest, BothReadersRefuseAbsurdSampleRatesAndConvertUsableOnes) {
    using Reader = std::function<std::vector<float>(const std::filesystem::path&)>;
    const std::vector<std::pair<const char*, Reader>> readers{
        {"RecordingSamples", &RecordingSamples::readMono16k},
        {"SpeechAudioFile", &SpeechAudioFile::readMono16k},
    };
    struct Case {
        std::uint32_t rate;
        bool usable;
    };
    const std::vector<Case> cases{{1, false},     {999, false},    {8000, true},    {48000, true},
                                  {768000, true}, {768001, false}, {3000000, false}};
    // Few frames, so that a reader without the check makes only 16 million samples of them.
    constexpr std::uint32_t frames = 1000;
    testing::TemporaryFolder folder;
    for (const auto& [name, read] : readers) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(c.rate) + " Hz");
            const auto file = folder / "recording.wav";
            testing::writeFile(file, silentWav(c.rate, frames));
            if (!c.usable) {
                try {
                    read(file);
                    ADD_FAILURE() << "read without complaint";
                } catch (const std::runtime_error& error) {
                    EXPECT_NE(std::string(error.what()).find(std::to_string(c.rate) + " Hz"),
                              std::string::npos)
                        << error.what();
                }
                continue;
            }
            const double expected = frames * 16000.0 / c.rate;
            EXPECT_NEAR(static_cast<double>(read(file).size()), expected, expected * 0.01 + 64);
        }
    }
}

}  // namespace
}  // namespace dictova
