/*
 * Runs a Qwen3Engine on a generated pair of model files and checks transcription, the output
 * limit, cancellation and the names of language codes. The fixture builds a new engine for each
 * test.
 */
#include "engines/qwen3/Qwen3Engine.h"

#include <gtest/gtest.h>

#include "engines/EngineTestSupport.h"

namespace dictova {
namespace {

Qwen3Options language(const std::string& code) {
    Qwen3Options o;
    o.language = code;
    return o;
}

// The generated speech model always says "dictova" (see generate_models.py),
// so the text shows that audio, prompt and answer went the whole way.
class Qwen3EngineTest : public ::testing::Test {
  protected:
    Qwen3Engine engine{test::modelFile("qwen3-test.gguf"),
                       test::modelFile("qwen3-test-mmproj.gguf"),
                       test::oneThread<Qwen3LoadOptions>()};
};

TEST_F(Qwen3EngineTest, TranscribesSpeechEndToEnd) {
    const auto samples = test::readWav(test::speechFile("1.wav"));
    EXPECT_EQ(engine.transcribe(samples), "dictova");
    EXPECT_EQ(engine.transcribe(samples, language("en")), "dictova");
    // An unknown language code is not an error; the transcription goes on as before.
    EXPECT_EQ(engine.transcribe(samples, language("not-a-language")), "dictova");
    // The limit of 3 cuts the answer after three tokens, here one letter each.
    EXPECT_EQ(engine.transcribe(samples, Qwen3Options{std::nullopt, 3}), "dic");
}

TEST_F(Qwen3EngineTest, ReadsAudioLongerThanOneWindow) {
    EXPECT_EQ(engine.transcribe(test::noise(95)), "dictova");
}

TEST_F(Qwen3EngineTest, StopRequestedBeforehandCancels) {
    std::stop_source stop;
    // The request is made before the call, so the engine has to notice a stop that is already set.
    stop.request_stop();
    try {
        engine.transcribe(test::noise(2), {}, stop.get_token());
        FAIL() << "expected a cancellation";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.kind(), EngineError::Kind::cancelled);
    }
}

TEST(Qwen3Languages, NamesTheLanguageOfACode) {
    // Region and letter case do not matter: "de-DE" gives German and "ZH" gives Chinese. Unknown
    // and empty codes give no name.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"en", "English"},    {"de-DE", "German"},  {"ZH", "Chinese"},
        {"yue", "Cantonese"}, {"xx", std::nullopt}, {"", std::nullopt}};
    for (const auto& [code, name] : cases)
        EXPECT_EQ(Qwen3Engine::languageName(code), name) << code;
}

}  // namespace
}  // namespace dictova
