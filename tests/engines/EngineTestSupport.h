#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engines/WavSamples.h"

namespace dictova::test {

inline std::filesystem::path modelFile(const std::string& name) {
    return std::filesystem::path(DICTOVA_ENGINE_TEST_MODELS) / name;
}
inline std::filesystem::path speechFile(const std::string& name) {
    return std::filesystem::path(DICTOVA_ENGINE_TEST_SPEECH) / name;
}

std::vector<std::string> phrases();  // line n is speechFile("<n+1>.wav")
// readWav (16 kHz mono 16-bit) comes from engines/WavSamples.h.
std::vector<float> noise(double seconds, float level = 0.1f, unsigned seed = 7);

// A copy of `source` cut to `bytes` (or the first bytes of it), in a fresh
// temporary folder that lives as long as the test process.
std::filesystem::path truncatedCopy(const std::filesystem::path& source, std::uintmax_t bytes);
std::filesystem::path fileWithContent(const std::string& name, const std::string& content);

// Options with one thread: the tests run side by side, and spinning worker
// threads on a busy machine slow everything down.
template <class Options>
Options oneThread() {
    Options o{};
    o.threads = 1;
    return o;
}

inline double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace dictova::test
