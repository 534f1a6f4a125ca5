/*
 * Makes the inputs the engine tests share: the phrase list, repeatable noise and damaged or
 * made-up files. The file makers write into one scratch folder per process and return the new
 * path.
 */
#include "engines/EngineTestSupport.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>

#include <unistd.h>

namespace dictova::test {
namespace {

std::filesystem::path scratch() {
    // Made once, on first use; the process id keeps test programs running side by side out of each
    // other's files.
    static const auto dir = [] {
        auto d = std::filesystem::temp_directory_path() /
                 ("dictova-engine-tests-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

}  // namespace

std::vector<std::string> phrases() {
    std::ifstream in(DICTOVA_ENGINE_TEST_PHRASES);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty())
            lines.push_back(line);
    }
    return lines;
}

std::vector<float> noise(double seconds, float level, unsigned seed) {
    std::mt19937 rng(seed);
    // The fixed default seed gives the same samples on every run.
    std::uniform_real_distribution<float> d(-level, level);
    std::vector<float> out(static_cast<std::size_t>(seconds * 16000));
    for (auto& s : out)
        s = d(rng);
    return out;
}

std::filesystem::path truncatedCopy(const std::filesystem::path& source, std::uintmax_t bytes) {
    // Numbers the copies, so two cuts of one model get different names.
    static int counter = 0;
    const auto target =
        scratch() / ("cut-" + std::to_string(++counter) + "-" + source.filename().string());
    std::ifstream in(source, std::ios::binary);
    std::string data(bytes, '\0');
    in.read(data.data(), static_cast<std::streamsize>(bytes));
    // Shrinks to what was read when `bytes` exceeds the source's size.
    data.resize(static_cast<std::size_t>(in.gcount()));
    std::ofstream(target, std::ios::binary) << data;
    return target;
}

std::filesystem::path fileWithContent(const std::string& name, const std::string& content) {
    const auto target = scratch() / name;
    // The temporary stream closes here, so the content is written out before the path is returned.
    std::ofstream(target, std::ios::binary) << content;
    return target;
}

}  // namespace dictova::test
