#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <stop_token>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engines/WavSamples.h"
#include "engines/common/EngineError.h"

namespace dictova::test {

inline std::filesystem::path modelFile(const std::string& name) {
    return std::filesystem::path(DICTOVA_ENGINE_TEST_MODELS) / name;
}
inline std::filesystem::path speechFile(const std::string& name) {
    return std::filesystem::path(DICTOVA_ENGINE_TEST_SPEECH) / name;
}

std::vector<std::string> phrases();  // line n is speechFile("<n+1>.wav")
// readWav (16 kHz mono 16-bit) comes from engines/WavSamples.h.
std::vector<float> noise(double seconds, float level = 0.1f, unsigned seed = 7);

// A copy of `source` cut to `bytes` (or the first bytes of it), in a fresh
// temporary folder that lives as long as the test process.
std::filesystem::path truncatedCopy(const std::filesystem::path& source, std::uintmax_t bytes);
std::filesystem::path fileWithContent(const std::string& name, const std::string& content);

// Options with one thread: the tests run side by side, and spinning worker
// threads on a busy machine slow everything down.
template <class Options>
Options oneThread() {
    Options o{};
    o.threads = 1;
    return o;
}

inline double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs `run(stop, started)` on another thread, where `run` starts a long engine
// call that invokes `started` once it is under way; then requests the stop and
// expects the call to end within a second by throwing EngineError `cancelled`.
inline void expectStopsWithinASecond(
    const std::function<void(std::stop_token, std::function<void()> started)>& run) {
    std::stop_source stop;
    std::promise<void> running;
    std::atomic<bool> signalled = false;
    auto call = std::async(std::launch::async, [&] {
        run(stop.get_token(), [&] {
            if (!signalled.exchange(true))
                running.set_value();
        });
    });
    ASSERT_EQ(running.get_future().wait_for(std::chrono::seconds(120)), std::future_status::ready);
    const auto cancelledAt = std::chrono::steady_clock::now();
    stop.request_stop();
    ASSERT_EQ(call.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_LT(secondsSince(cancelledAt), 1.0);
    try {
        call.get();
        ADD_FAILURE() << "expected the call to report its cancellation";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.kind(), EngineError::Kind::cancelled) << e.what();
    }
}

}  // namespace dictova::test
