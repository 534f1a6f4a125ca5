// The input level of one recorded buffer, as the overlay and the home screen show it.
#pragma once

#include <span>

namespace dictova {

struct Meter {
    // Both from 0 to 1, linear in decibels: -60 dBFS and below give 0, -5 dBFS and above 1.
    double averagePower = 0;  // from the root mean square
    double peakPower = 0;     // from the largest sample

    friend bool operator==(const Meter&, const Meter&) = default;

    // The level of one channel's samples (the recorder meters channel 0 only).
    static Meter fromSamples(std::span<const float> samples);
    // One value in decibels of full scale mapped onto 0...1; NaN gives 0.
    static double level(float linear);
};

}  // namespace dictova
