// Shared by the harnesses: a failed check aborts, so libFuzzer keeps the input as a crash.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

namespace dictova::fuzz {

inline void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::abort();
    }
}

// Splits the input at the first NUL byte: two independent strings from one input.
inline std::pair<std::string_view, std::string_view> splitAtNul(std::string_view input) {
    const auto cut = input.find('\0');
    if (cut == std::string_view::npos) {
        return {input, {}};
    }
    return {input.substr(0, cut), input.substr(cut + 1)};
}

// A file holding the input, for readers that take a path. One per process, rewritten per run.
inline const std::filesystem::path& inputFile(std::string_view bytes) {
    static const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                              ("dictova-fuzz-" + std::to_string(::getpid()));
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file;
}

}  // namespace dictova::fuzz
