/*
 * Transcribes recorded speech and long noise with a small generated model, and checks that the
 * tokens of a result agree with its text and that a running transcription obeys a stop request. No
 * fixed words are expected.
 */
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
        // At 16000 samples per second the division gives the length in seconds; a token may end up
        // to one second past it.
        EXPECT_LE(t.end, samples.size() / 16000.0 + 1.0);
        joined += t.text;
    }
    // The text must equal the joined tokens without their outer spaces. If there are only spaces,
    // b is npos and the expected text is empty.
    const auto b = joined.find_first_not_of(' ');
    EXPECT_EQ(result.text,
              b == std::string::npos ? "" : joined.substr(b, joined.find_last_not_of(' ') - b + 1));
}

TEST(ParakeetEngine, LongTranscriptionStopsWithinASecondOfCancellation) {
    ParakeetEngine engine(test::modelFile("parakeet-test.bin"));
    const auto samples = test::noise(20 * 60);
    test::expectStopsWithinASecond([&](std::stop_token stop, std::function<void()> started) {
        auto options = test::oneThread<ParakeetOptions>();
        options.onProgress = [&](int) { started(); };
        engine.transcribe(samples, options, stop);
    });
}

}  // namespace
}  // namespace dictova
