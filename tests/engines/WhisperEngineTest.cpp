/*
 * Transcribes recorded speech and noise with a small generated model and checks segments, offsets,
 * refused options and cancellation. The tests start from quickOptions and change what they need
 * before calling transcribe. Results arrive in two ways, through the onSegment callback during the
 * run and in the returned value, and both must agree on the number of segments.
 */
#include "engines/whisper/WhisperEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <limits>
#include <thread>

#include "engines/EngineTestSupport.h"

namespace dictova {
namespace {

// One thread and no fallback keep the random model quick and the run the same
// however busy the machine is.
WhisperDecodingOptions quickOptions() {
    WhisperDecodingOptions o;
    o.threads = 1;
    o.language = "en";
    o.temperatureIncrement = 0;
    return o;
}

TEST(WhisperEngine, TranscribesSpeechWithTheGeneratedModel) {
    WhisperEngine engine(test::modelFile("whisper-test.bin"));
    EXPECT_TRUE(engine.isMultilingual());
    const auto samples = test::readWav(test::speechFile("1.wav"));

    std::vector<WhisperSegment> streamed;
    auto options = quickOptions();
    options.onSegment = [&](const WhisperSegment& s) { streamed.push_back(s); };
    const auto result = engine.transcribe(samples, options);

    // The generated model hears nothing; it always answers its one word.
    ASSERT_EQ(result.segments.size(), 1u);
    EXPECT_EQ(result.segments.front().text, " dictova");
    EXPECT_EQ(streamed.size(), result.segments.size());
    EXPECT_EQ(result.language, "en");
    for (const auto& s : result.segments) {
        EXPECT_GE(s.start, 0.0);
        EXPECT_LE(s.start, s.end);
        // Samples come at 16000 per second, so no segment may end after the recording does.
        EXPECT_LE(s.end, samples.size() / 16000.0);
    }
}

TEST(WhisperEngine, StartsAtTheOffsetAndGivesNothingPastTheEnd) {
    WhisperEngine engine(test::modelFile("whisper-test.bin"));
    const auto samples = test::readWav(test::speechFile("1.wav"));
    auto options = quickOptions();
    // This offset lies past the end of the recording, which gives an empty result and not an
    // error.
    options.offsetSeconds = 60;
    EXPECT_TRUE(engine.transcribe(samples, options).segments.empty());

    options.offsetSeconds = 1.0;
    const auto result = engine.transcribe(samples, options);
    ASSERT_FALSE(result.segments.empty());
    // Times count from the start of the recording and not from the offset, so the first segment
    // cannot begin before 1.0.
    EXPECT_GE(result.segments.front().start, 1.0);
}

TEST(WhisperEngine, RejectsOptionsItCannotHonour) {
    // NaN compares false with every number, so a check such as offset < 0 would not catch it. It
    // therefore has its own cases.
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case {
        std::string what;
        std::function<void(WhisperDecodingOptions&)> set;
        std::string inMessage;
    };
    const std::vector<Case> cases{
        {"unknown language", [](auto& o) { o.language = "xx-not-a-language"; },
         "xx-not-a-language"},
        {"negative offset", [](auto& o) { o.offsetSeconds = -1; }, "offset"},
        {"offset not a number", [](auto& o) { o.offsetSeconds = nan; }, "offset"},
        // The fallback temperatures would never reach 1.
        {"temperature minus infinity", [](auto& o) { o.temperature = -inf; }, "temperature"},
        {"temperature not a number", [](auto& o) { o.temperature = nan; }, "temperature"},
        {"temperature step too small to count",
         [](auto& o) {
             // Near 0.5 neighbouring floats are about 6e-8 apart, so adding 1e-9 gives 0.5 again
             // and the temperature would never rise.
             o.temperature = 0.5f;
             o.temperatureIncrement = 1e-9f;
         },
         "temperature step"},
    };
    WhisperEngine engine(test::modelFile("whisper-test.bin"));
    const auto samples = test::noise(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto options = quickOptions();
        c.set(options);
        try {
            engine.transcribe(samples, options);
            // ADD_FAILURE lets the loop go on to the remaining cases, where FAIL would leave the
            // test.
            ADD_FAILURE() << "expected an error";
        } catch (const EngineError& e) {
            EXPECT_EQ(e.kind(), EngineError::Kind::invalidInput);
            // The kind is the same in all cases, so the message has to show which option was
            // refused.
            EXPECT_NE(std::string(e.what()).find(c.inMessage), std::string::npos) << e.what();
        }
    }
}

TEST(WhisperEngine, LongTranscriptionStopsWithinASecondOfCancellation) {
    WhisperEngine engine(test::modelFile("whisper-test.bin"));
    const auto samples = test::noise(8 * 60);
    test::expectStopsWithinASecond([&](std::stop_token stop, std::function<void()> started) {
        auto options = quickOptions();
        // A segment shows that decoding is under way, so started is called from there.
        options.onSegment = [&](const WhisperSegment&) { started(); };
        engine.transcribe(samples, options, stop);
    });
}

}  // namespace
}  // namespace dictova
