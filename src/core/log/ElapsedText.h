#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace dictova {

// The seconds since `start` with two decimals ("1.25"), as timings are written into the journal.
inline std::string secondsSinceText(std::chrono::steady_clock::time_point start) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", seconds);
    return text;
}

}  // namespace dictova
