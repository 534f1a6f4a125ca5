#pragma once

// 16-bit PCM WAV files (festival's speech, resampled by sox) as float samples,
// for the engine tests and the engine benchmark.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace dictova::test {

inline std::vector<float> readWav(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open " + file.string());
    in.seekg(12);
    while (in) {
        char id[4];
        std::uint32_t size = 0;
        if (!in.read(id, 4) || !in.read(reinterpret_cast<char*>(&size), 4))
            break;
        if (std::memcmp(id, "data", 4) == 0) {
            std::vector<std::int16_t> pcm(size / 2);
            in.read(reinterpret_cast<char*>(pcm.data()),
                    static_cast<std::streamsize>(pcm.size() * 2));
            std::vector<float> out(pcm.size());
            for (std::size_t i = 0; i < pcm.size(); ++i)
                out[i] = pcm[i] / 32768.0f;
            return out;
        }
        in.seekg(size + (size & 1), std::ios::cur);
    }
    throw std::runtime_error("no audio in " + file.string());
}

}  // namespace dictova::test
