/*
 * Loads small generated models into an LlmEngine and checks chat templating, tokenizing,
 * generation and cancellation through its public calls. The fixture loads the same model before
 * each test, so a test begins with a ready engine and may load another model over it. Text usually
 * goes through tokenize, generate and detokenize in that order, and the expected strings rest on
 * how the generated model answers.
 */
#include "engines/llm/LlmEngine.h"

#include <gtest/gtest.h>

#include <limits>

#include "engines/EngineTestSupport.h"

namespace dictova {
namespace {

// The other options keep their defaults, so a test can add its own shouldStop to the returned
// value.
LlmGenerateOptions budget(int tokens) {
    LlmGenerateOptions o;
    o.maxNewTokens = tokens;
    return o;
}

// The generated model answers "dictova" after a chat template's assistant
// turn and repeats "z" for ever (see generate_models.py).
class LlmEngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        LlmSamplerOptions sampler;
        // A fixed seed keeps random choices in sampling the same from run to run.
        sampler.seed = 42;
        engine.load(test::modelFile("llama-test.gguf"), test::oneThread<LlmLoadOptions>(), sampler);
    }
    LlmEngine engine;
};

TEST_F(LlmEngineTest, AnswersThroughTheChatTemplateAndStopsAtEndOfGeneration) {
    EXPECT_TRUE(engine.isLoaded());
    EXPECT_EQ(engine.modelPath(), test::modelFile("llama-test.gguf"));
    EXPECT_FALSE(engine.description().empty());
    EXPECT_EQ(engine.contextTokens(), 4096);

    const auto prompt =
        engine.applyChatTemplate({{"system", "Fix the text."}, {"user", "<input>hello</input>"}});
    // ASSERT_TRUE ends the test when there is no template, because the lines below dereference the
    // optional.
    ASSERT_TRUE(prompt);
    EXPECT_EQ(*prompt,
              "<|im_start|>system\nFix the "
              "text.<|im_end|>\n<|im_start|>user\n<input>hello</input><|im_end|>\n"
              "<|im_start|>assistant\n");
    const auto tokens = engine.tokenize(*prompt, true);
    ASSERT_FALSE(tokens.empty());
    // The budget of 64 is far more than the answer needs, so generation has to end at the
    // end-of-generation token.
    const auto answer = engine.generate(tokens, budget(64));
    EXPECT_EQ(engine.detokenize(answer), "dictova");

    // Each request starts from a clear context and a fresh sampler.
    EXPECT_EQ(engine.detokenize(engine.generate(tokens, budget(64))), "dictova");
}

TEST_F(LlmEngineTest, AModelWithoutAChatTemplateHasNone) {
    // This replaces the model that SetUp loaded.
    engine.load(test::modelFile("llama-no-template-test.gguf"), test::oneThread<LlmLoadOptions>());
    EXPECT_FALSE(engine.applyChatTemplate({{"system", "Fix the text."}, {"user", "hello"}}));
}

TEST_F(LlmEngineTest, StopsAtTheBudgetOrWhenTheCallerSaysSo) {
    const auto z = engine.tokenize("z", false);
    EXPECT_EQ(engine.detokenize(engine.generate(z, budget(5))), "zzzzz");

    auto options = budget(100);
    // The callback may shorten the list it is given. It returns false for fewer than 4 tokens; at
    // 4 it drops the last one and stops, so three remain and the text is "zzz", well below the
    // budget of 100.
    options.shouldStop = [](std::vector<LlmToken>& generated) {
        if (generated.size() < 4)
            return false;
        generated.pop_back();  // a caller may drop a marker's tokens
        return true;
    };
    EXPECT_EQ(engine.detokenize(engine.generate(z, options)), "zzz");
}

TEST_F(LlmEngineTest, StopRequestEndsGeneration) {
    std::stop_source stop;
    auto options = budget(1000);
    // The callback itself always returns false. It raises the stop request at the tenth token, and
    // generate has to notice that through its stop token and throw long before the budget of 1000
    // is used up.
    options.shouldStop = [&](std::vector<LlmToken>& generated) {
        if (generated.size() == 10)
            stop.request_stop();
        return false;
    };
    try {
        engine.generate(engine.tokenize("z", false), options, stop.get_token());
        FAIL() << "expected a cancellation";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.kind(), EngineError::Kind::cancelled);
    }
    // The engine stays usable.
    EXPECT_EQ(engine.detokenize(engine.generate(engine.tokenize("z", false), budget(2))), "zz");
}

TEST_F(LlmEngineTest, TokenizesMarkersAsTextUnlessAskedOtherwise) {
    const auto special = engine.tokenize("<|im_end|>", false, true);
    ASSERT_EQ(special.size(), 1u);
    EXPECT_TRUE(engine.isEndOfGeneration(special[0]));
    // Read as plain text, the marker becomes one token per character, 10 in all.
    EXPECT_EQ(engine.tokenize("<|im_end|>", false).size(), std::string("<|im_end|>").size());

    // A lone lead byte of a two-byte character is not text.
    const auto halfCharacter = engine.tokenize("\xc3\xa9", false);
    // The character is the two bytes C3 A9, and each gets its own token. The first alone decodes
    // to an empty string, while both together give the character back.
    ASSERT_EQ(halfCharacter.size(), 2u);
    EXPECT_EQ(engine.detokenize(std::vector<LlmToken>{halfCharacter[0]}), "");
    EXPECT_EQ(engine.detokenize(halfCharacter), "\xc3\xa9");
}

TEST_F(LlmEngineTest, UnloadAndFailedLoadsLeaveNothingLoaded) {
    engine.load(test::modelFile("llama-test.gguf"),
                test::oneThread<LlmLoadOptions>());  // replaces the loaded model
    EXPECT_TRUE(engine.isLoaded());
    engine.unload();
    // A second unload with nothing loaded must do no harm.
    engine.unload();
    EXPECT_FALSE(engine.isLoaded());
    EXPECT_EQ(engine.description(), "");
    EXPECT_FALSE(engine.modelPath());
    EXPECT_TRUE(engine.tokenize("hello", false).empty());

    try {
        // The tokens are written by hand because tokenize returns an empty list once the model is
        // gone. generate must throw here and not return an empty answer.
        engine.generate(std::vector<LlmToken>{1, 2, 3});
        FAIL() << "expected an error";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.kind(), EngineError::Kind::contextInitFailed);
        EXPECT_STREQ(e.what(), "Failed to initialize model context");
    }
}

TEST_F(LlmEngineTest, AbsurdLoadOptionsStillGiveAWorkingEngine) {
    struct Case {
        std::string what;
        LlmLoadOptions options;
    };
    const std::vector<Case> cases{
        {"negative sizes", {-5, -5, 1}},
        {"a batch far beyond the context", {64, std::numeric_limits<int>::max(), 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        engine.load(test::modelFile("llama-test.gguf"), c.options);
        EXPECT_EQ(engine.detokenize(engine.generate(engine.tokenize("z", false), budget(2))), "zz");
    }
}

TEST_F(LlmEngineTest, PromptLongerThanTheContextIsRefused) {
    // The context holds 4096 tokens with these load options, so 5000 cannot fit.
    std::vector<LlmToken> prompt(5000, engine.tokenize("a", false).at(0));
    EXPECT_THROW(engine.generate(prompt), EngineError);
    // Longer than one batch but within the context is fed in slices.
    std::vector<LlmToken> longPrompt(1500, engine.tokenize("a", false).at(0));
    // The z goes last so that the model has a z to continue from. The prompt is then 1501 tokens
    // long.
    longPrompt.push_back(engine.tokenize("z", false).at(0));
    EXPECT_EQ(engine.detokenize(engine.generate(longPrompt, budget(3))), "zzz");
}

}  // namespace
}  // namespace dictova
