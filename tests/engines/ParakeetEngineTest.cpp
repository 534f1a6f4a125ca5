#include "engines/parakeet/ParakeetEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "engines/EngineTestSupport.h"

namespace dictova {
namespace {

TEST(ParakeetEngine, TranscribesSpeechWithTheGeneratedModel) {
    ParakeetEngine engine(test::modelFile("parakeet-test.bin"));
    const auto samples = test::readWav(test::speechFile("1.wav"));
    const auto result = engine.transcribe(samples, test::oneThread<ParakeetOptions>());

    std::string joined;
    for (const auto& t : result.tokens) {
        EXPECT_LE(t.start, t.end);
        EXPECT_LE(t.end, samples.size() / 16000.0 + 1.0);
        joined += t.text;
    }
    const auto b = joined.find_first_not_of(' ');
    EXPECT_EQ(result.text,
              b == std::string::npos ? "" : joined.substr(b, joined.find_last_not_of(' ') - b + 1));
}

TEST(ParakeetEngine, LongTranscriptionStopsWithinASecondOfCancellation) {
    ParakeetEngine engine(test::modelFile("parakeet-test.bin"));
    const auto samples = test::noise(20 * 60);
    std::stop_source stop;
    std::promise<void> running;
    std::atomic<bool> signalled = false;
    auto options = test::oneThread<ParakeetOptions>();
    options.onProgress = [&](int) {
        if (!signalled.exchange(true))
            running.set_value();
    };

    auto call = std::async(std::launch::async,
                           [&] { return engine.transcribe(samples, options, stop.get_token()); });
    ASSERT_EQ(running.get_future().wait_for(std::chrono::seconds(120)), std::future_status::ready);
    const auto cancelledAt = std::chrono::steady_clock::now();
    stop.request_stop();
    ASSERT_EQ(call.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_LT(test::secondsSince(cancelledAt), 1.0);
    EXPECT_THROW(call.get(), EngineError);
}

}  // namespace
}  // namespace dictova
