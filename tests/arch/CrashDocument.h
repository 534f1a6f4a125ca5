// The document of the crash test: a generation number and a large body derived
// from it, so a torn or mixed document is always detected.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "arch/Shared.h"

namespace dictova::archtest {

// The same generation gives the same 262144 letters on each call, which lets the decoder rebuild
// the body instead of storing a checksum. The unsigned 64-bit products wrap around by definition,
// so large generations are fine.
inline std::string crashDocumentBody(std::uint64_t generation) {
    std::string body(256 * 1024, ' ');
    std::uint64_t state = generation * 6364136223846793005ULL + 1442695040888963407ULL;
    for (char& c : body) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The top five bits give 0 to 31, and the remainder keeps the letter within a to z: 25
        // gives z, 26 gives a again.
        c = static_cast<char>('a' + (state >> 59) % 26);
    }
    return body;
}

inline FileCodec<std::uint64_t> crashDocumentCodec() {
    return {
        [](const std::uint64_t& generation) {
            const std::string number = std::to_string(generation);
            return "begin " + number + "\n" + crashDocumentBody(generation) + "\nend " + number +
                   "\n";
        },
        [](const std::string& text) -> std::uint64_t {
            const auto firstLine = text.find('\n');
            if (!text.starts_with("begin ") || firstLine == std::string::npos) {
                throw std::runtime_error("no header");
            }
            // Skips the six characters of the header word. stoull throws without leading digits
            // but ignores what follows them: "12x" reads as 12, and the comparison with the
            // rebuilt text then rejects it.
            const std::uint64_t generation = std::stoull(text.substr(6, firstLine - 6));
            const std::string number = std::to_string(generation);
            if (text != "begin " + number + "\n" + crashDocumentBody(generation) + "\nend " +
                            number + "\n") {
                throw std::runtime_error("torn document of generation " + number);
            }
            return generation;
        },
    };
}

}  // namespace dictova::archtest
