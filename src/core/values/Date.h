#pragma once

#include <compare>

namespace dictova {

// A point in time as stored in our documents: seconds since 1 January 2001
// 00:00:00 UTC, with fraction. Kept as a plain double so that a value read from
// a file is written back bit for bit.
struct Date {
    static constexpr double unixOffset = 978307200.0;  // 2001-01-01 in seconds since 1970

    double secondsSinceReferenceDate = 0;

    static Date now();
    static Date fromUnix(double secondsSince1970) { return {secondsSince1970 - unixOffset}; }
    double unix() const { return secondsSinceReferenceDate + unixOffset; }

    Date adding(double seconds) const { return {secondsSinceReferenceDate + seconds}; }
    double secondsSince(const Date& other) const {
        return secondsSinceReferenceDate - other.secondsSinceReferenceDate;
    }

    auto operator<=>(const Date&) const = default;
};

}  // namespace dictova
