#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/audio/Meter.h"

namespace dictova {
namespace {

TEST(MeterTest, LevelsOfKnownBuffers) {
    struct Row {
        const char* name;
        std::vector<float> samples;
        double average;
        double peak;
    };
    const std::vector<Row> rows = {
        {"silence", std::vector<float>(4096, 0.0f), 0.0, 0.0},
        // -0.5 everywhere: the signed maximum is -0.5, taken as 0.5 = -6.02 dBFS.
        {"constant -0.5", std::vector<float>(4096, -0.5f), 0.981, 0.981},
        {"full-scale square",
         [] {
             std::vector<float> square(4096);
             for (std::size_t i = 0; i < square.size(); ++i) {
                 square[i] = i % 2 == 0 ? 1.0f : -1.0f;
             }
             return square;
         }(),
         1.0, 1.0},
        // -32.5 dBFS sits in the middle of the -60...-5 dB range.
        {"-32.5 dBFS", std::vector<float>(64, static_cast<float>(std::pow(10.0, -32.5 / 20))), 0.5,
         0.5},
        {"below the floor", std::vector<float>(64, 1e-9f), 0.0, 0.0},
        {"NaN", std::vector<float>(8, std::numeric_limits<float>::quiet_NaN()), 0.0, 0.0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Meter meter = Meter::fromSamples(row.samples);
        EXPECT_NEAR(meter.averagePower, row.average, 0.001);
        EXPECT_NEAR(meter.peakPower, row.peak, 0.001);
    }
}

TEST(MeterTest, PeakIsTheLargestSignedSampleTakenAsMagnitude) {
    // The largest sample is 0.1 although -0.9 is louder: the level follows the signed maximum.
    const std::vector<float> samples{-0.9f, 0.1f, -0.9f, 0.1f};
    EXPECT_NEAR(Meter::fromSamples(samples).peakPower, Meter::level(0.1f), 1e-9);
}

}  // namespace
}  // namespace dictova
