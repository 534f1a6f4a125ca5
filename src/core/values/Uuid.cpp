/*
 * Makes 16-byte identifiers from random bits and converts them to and from text. parse and
 * appendTo share one layout: two hex digits per byte, with a dash before bytes 4, 6, 8 and 10,
 * which puts the dashes at text positions 8, 13, 18 and 23.
 */
#include "core/values/Uuid.h"

#include "core/values/Hex.h"

#include <random>

namespace dictova {

Uuid Uuid::random() {
    // One generator per thread, seeded from the system's entropy source.
    thread_local std::mt19937_64 generator{[] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }()};
    Uuid id;
    for (std::size_t i = 0; i < id.bytes.size(); i += 8) {
        const std::uint64_t value = generator();
        for (std::size_t j = 0; j < 8; ++j) {
            id.bytes[i + j] = static_cast<std::uint8_t>(value >> (8 * j));
        }
    }
    // The masks keep the remaining random bits: 0xAB in byte 6 becomes 0x4B, and 0xFF in byte 8
    // becomes 0xBF.
    id.bytes[6] = static_cast<std::uint8_t>((id.bytes[6] & 0x0F) | 0x40);  // version 4
    id.bytes[8] = static_cast<std::uint8_t>((id.bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return id;
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    if (text.size() != 36)
        return std::nullopt;
    Uuid id;
    std::size_t byte = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-')
                return std::nullopt;
            ++i;
            continue;
        }
        // With 36 characters and four fixed dashes, every group between dashes has an even length,
        // so text[i + 1] stays in range and exactly 16 bytes are filled.
        const int hi = detail::hexDigitValue(text[i]);
        const int lo = detail::hexDigitValue(text[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        id.bytes[byte++] = static_cast<std::uint8_t>(hi * 16 + lo);
        i += 2;
    }
    return id;
}

std::string Uuid::string() const {
    std::string out;
    out.reserve(36);
    appendTo(out);
    return out;
}

void Uuid::appendTo(std::string& out) const {
    char text[36];
    std::size_t at = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text[at++] = '-';
        text[at++] = detail::upperHexDigits[bytes[i] >> 4];
        text[at++] = detail::upperHexDigits[bytes[i] & 0x0F];
    }
    out.append(text, sizeof text);
}

}  // namespace dictova
