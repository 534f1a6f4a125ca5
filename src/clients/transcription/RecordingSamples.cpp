#include "clients/transcription/RecordingSamples.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "clients/resampling/MonoResampler.h"

namespace dictova::RecordingSamples {

namespace {

std::uint32_t le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t le16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error("The recording could not be read: " + what);
}

}  // namespace

std::vector<float> readMono16k(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        fail("cannot open the file");
    }
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in),
                                           std::istreambuf_iterator<char>()};
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        fail("not a WAV file");
    }
    std::uint16_t format = 0, channels = 0, bits = 0;
    std::uint32_t rate = 0;
    const unsigned char* data = nullptr;
    std::size_t dataSize = 0;
    std::size_t offset = 12;
    while (offset + 8 <= bytes.size()) {
        const auto* chunk = bytes.data() + offset;
        const std::size_t size = le32(chunk + 4);
        const std::size_t available = bytes.size() - offset - 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16 || available < 16) {
                fail("truncated format chunk");
            }
            format = le16(chunk + 8);
            channels = le16(chunk + 10);
            rate = le32(chunk + 12);
            bits = le16(chunk + 22);
            if (format == 0xFFFE && size >= 40 && available >= 40) {
                format = le16(chunk + 32);  // the sub-format's first two bytes
            }
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            data = chunk + 8;
            dataSize = std::min(size, available);  // a placeholder size means "to the end"
            break;
        }
        if (size > available) {
            break;
        }
        offset += 8 + size + (size & 1);
    }
    const bool pcm16 = format == 1 && bits == 16;
    const bool float32 = format == 3 && bits == 32;
    if (data == nullptr || channels == 0 || rate == 0 || (!pcm16 && !float32)) {
        fail("only 16-bit or float PCM WAV files are supported");
    }
    // A broken or hostile header; stretching 1 Hz to 16 kHz would make 16000 samples of each.
    if (!MonoResampler::usableRate(rate)) {
        fail("unusable sample rate of " + std::to_string(rate) + " Hz");
    }
    const std::size_t frameBytes = static_cast<std::size_t>(channels) * (bits / 8);
    const std::size_t frames = dataSize / frameBytes;
    std::vector<float> mono(frames);
    for (std::size_t f = 0; f < frames; ++f) {
        float sum = 0;
        for (std::size_t c = 0; c < channels; ++c) {
            const auto* p = data + f * frameBytes + c * (bits / 8);
            if (pcm16) {
                sum += static_cast<float>(static_cast<std::int16_t>(le16(p))) / 32768.0f;
            } else {
                float value;
                std::memcpy(&value, p, sizeof value);
                sum += std::isfinite(value) ? value : 0.0f;
            }
        }
        mono[f] = sum / static_cast<float>(channels);
    }
    if (rate == 16000) {
        return mono;
    }
    // Linear interpolation after a moving-average low-pass when shrinking, enough for
    // speech recognition.
    const double step = static_cast<double>(rate) / 16000.0;
    if (step > 1.0) {
        const auto width = static_cast<std::size_t>(std::ceil(step));
        std::vector<float> smoothed(mono.size());
        double running = 0;
        for (std::size_t i = 0; i < mono.size(); ++i) {
            running += mono[i];
            if (i >= width) {
                running -= mono[i - width];
            }
            smoothed[i] = static_cast<float>(running / static_cast<double>(std::min(i + 1, width)));
        }
        mono.swap(smoothed);
    }
    const auto outFrames = static_cast<std::size_t>(static_cast<double>(frames) / step);
    std::vector<float> out(outFrames);
    for (std::size_t i = 0; i < outFrames; ++i) {
        const double position = static_cast<double>(i) * step;
        const auto index = static_cast<std::size_t>(position);
        const double fraction = position - static_cast<double>(index);
        const float a = mono[std::min(index, frames - 1)];
        const float b = mono[std::min(index + 1, frames - 1)];
        out[i] = static_cast<float>(a + (b - a) * fraction);
    }
    return out;
}

}  // namespace dictova::RecordingSamples
