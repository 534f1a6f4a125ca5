#pragma once

#include <cstdint>
#include <functional>

namespace dictova {

// How far a long preparation (a model download, a model load) has come, in units of a fixed
// total. A preparation hands one and the same value to its callback on every report; the
// callee reads it during the call and keeps no reference.
struct Progress {
    std::int64_t totalUnitCount = 0;
    std::int64_t completedUnitCount = 0;

    double fractionCompleted() const {
        return totalUnitCount > 0
                   ? static_cast<double>(completedUnitCount) / static_cast<double>(totalUnitCount)
                   : 0.0;
    }

    friend bool operator==(const Progress&, const Progress&) = default;
};

// Called off the main thread; an empty callback reports nothing.
using ProgressCallback = std::function<void(const Progress&)>;

}  // namespace dictova
