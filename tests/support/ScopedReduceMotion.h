// The program's reduce-motion choice for the length of one test, put back afterwards.
#pragma once

#include "ui/common/ReduceMotion.h"

namespace dictova::testing {

class ScopedReduceMotion {
  public:
    explicit ScopedReduceMotion(bool reduce) : before_(ReduceMotion::isOn()) {
        ReduceMotion::set(reduce);
    }
    ~ScopedReduceMotion() { ReduceMotion::set(before_); }
    ScopedReduceMotion(const ScopedReduceMotion&) = delete;
    ScopedReduceMotion& operator=(const ScopedReduceMotion&) = delete;

  private:
    bool before_;
};

}  // namespace dictova::testing
