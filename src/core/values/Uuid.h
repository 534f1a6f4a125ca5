#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace dictova {

// A version-4 UUID. Written in the canonical 36-character form with upper-case
// digits; parsed in either case.
struct Uuid {
    std::array<std::uint8_t, 16> bytes{};

    static Uuid random();
    static std::optional<Uuid> parse(std::string_view text);
    std::string string() const;
    // Appends string() to `out` without making a string of its own.
    void appendTo(std::string& out) const;

    auto operator<=>(const Uuid&) const = default;
};

}  // namespace dictova

template <>
struct std::hash<dictova::Uuid> {
    std::size_t operator()(const dictova::Uuid& id) const noexcept {
        std::size_t h = 1469598103934665603ull;
        for (auto b : id.bytes) {
            h = (h ^ b) * 1099511628211ull;
        }
        return h;
    }
};
