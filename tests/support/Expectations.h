// Small checks that many suites share.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <functional>
#include <stdexcept>

#include "support/Polling.h"

namespace dictova::testing {

// The error of type `E` that `call` throws. Another exception, or none, fails the test.
template <class E, class F>
E errorOf(F&& call) {
    try {
        call();
    } catch (const E& error) {
        return error;
    } catch (const std::exception& other) {
        ADD_FAILURE() << "unexpected error: " << other.what();
        throw;
    }
    ADD_FAILURE() << "expected an error";
    throw std::logic_error("no error");
}

// Polls `condition` until it holds or `timeout` passes; whether it held. The bound is generous
// on purpose: it only decides when a test gives up, never how fast the code must be.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return pollUntil(condition, timeout);
}

}  // namespace dictova::testing
