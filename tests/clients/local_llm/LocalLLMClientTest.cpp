/*
 * Runs the live local LLM client against generated models with fixed answers, so that replies,
 * token budgets, error kinds, log lines and the idle unload can be checked exactly. The fixture
 * builds the live object around a test clock and takes the client from it; a test then loads a
 * model, enhances a text and checks the reply and the loaded state. Order matters: enhancing with
 * nothing loaded fails, and a successful enhancement, not a load, starts the idle timer. That
 * timer sleeps on the shared clock, so tests wait for the sleeper before they move time.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "arch/IssueReporting.h"
#include "arch/TestClock.h"
#include "clients/local_llm/LocalLLMClient.h"
#include "clients/local_llm/LocalLLMClientLive.h"
#include "core/log/LogCapture.h"
#include "support/Expectations.h"
#include "support/TemporaryFolder.h"

namespace dictova {
namespace {

using namespace std::chrono_literals;

// Generated models (tests/engines/generate_models.py) whose answer after a chat template's
// assistant turn is fixed: "dictova"; "z" until the budget ends; "ok</s>" followed by bytes that
// are no text; "é" until the budget ends.
std::string model(const std::string& name) {
    // The build has to define DICTOVA_ENGINE_TEST_MODELS as the folder of the models. The path is
    // joined but not checked here, so a wrong one shows up later as a failed load.
    return (std::filesystem::path(DICTOVA_ENGINE_TEST_MODELS) / name).string();
}
const std::string kDictova = model("llama-test.gguf");
const std::string kNoTemplate = model("llama-no-template-test.gguf");
const std::string kEndless = model("llama-endless-test.gguf");
const std::string kMarker = model("llama-marker-test.gguf");
const std::string kMultibyte = model("llama-multibyte-test.gguf");

const std::string kPrompt = "Fix the text.";

// With a piece that is one token, count is the length in tokens: repeated("a", 22) is a text of 22
// tokens and repeated("z", 33) an answer of 33. A count of 0 gives an empty string.
std::string repeated(const std::string& piece, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out += piece;
    return out;
}

// Fixes the error type to LocalLLMError, so a test passes just the call. The call comes wrapped in
// a lambda because it has to run inside the helper for its exception to be caught there.
template <class F>
LocalLLMError errorOf(F&& call) {
    return testing::errorOf<LocalLLMError>(std::forward<F>(call));
}

using testing::eventually;

// The leading :: is needed: inside dictova, plain testing finds the support helpers' namespace and
// not GoogleTest's.
class LocalLLMClientTest : public ::testing::Test {
  protected:
    // The clock member already exists here, because default member initializers run before the
    // constructor body. It has to be in the options before make, or the idle timer would not
    // follow the test's clock.
    LocalLLMClientTest() {
        LocalLLMClientLive::Options options;
        options.context.load.threads = 1;  // the tests run side by side
        // A fixed seed keeps sampling repeatable, which the exact comparisons of answers rely on.
        options.context.sampler.seed = 42;
        options.clock = clock;
        live = LocalLLMClientLive::make(options);
        client = live->client();
    }

    // Members are destroyed in reverse order: the client goes first, then the live object, and the
    // fixture's hold on the clock last.
    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>();
    std::shared_ptr<LocalLLMClientLive> live;
    LocalLLMClient client;
};

TEST_F(LocalLLMClientTest, LoadsEnhancesAndUnloads) {
    // The log checks below look for the full model path, so private values have to be readable for
    // the length of this test.
    ScopedPrivateLogging reveal(true);
    LogCapture capture(LogCapture::Output::silenced);
    EXPECT_FALSE(client.isModelLoaded());
    EXPECT_EQ(client.loadedModelPath(), std::nullopt);
    EXPECT_EQ(client.modelDescription(), std::nullopt);

    client.loadModel(kDictova);
    EXPECT_TRUE(client.isModelLoaded());
    EXPECT_EQ(client.loadedModelPath(), kDictova);
    const auto description = client.modelDescription();
    // An assertion that ends the test, since the lines below dereference the optional.
    ASSERT_TRUE(description);
    EXPECT_FALSE(description->empty());
    EXPECT_TRUE(
        capture.contains(LogLevel::info, "AIEnhance", "Loading local LLM model: " + kDictova));
    EXPECT_TRUE(capture.contains(LogLevel::info, "AIEnhance", "Local LLM loaded in "));
    EXPECT_TRUE(capture.contains("s — " + *description));

    // The input is 26 characters with its tags: 7 for the opening tag, 11 for the text and 8 for
    // the closing tag. The answer "dictova" gives the 7 in the two log lines about output.
    EXPECT_EQ(client.enhance("<input>hello there</input>", kPrompt), "dictova");
    EXPECT_TRUE(capture.contains("Starting local enhancement, input=26 chars"));
    EXPECT_TRUE(capture.contains("Local LLM [" + *description + "] raw output: 7 chars in "));
    EXPECT_TRUE(capture.contains("Local enhancement completed: 7 chars"));
    // The same model serves the next dictation.
    EXPECT_EQ(client.enhance("<input>again</input>", kPrompt), "dictova");

    // Loading while a model is loaded replaces it.
    client.loadModel(kEndless);
    // The path and the answer both change, so the second model is really in use and not just
    // recorded. One token of text gets the smallest budget, 32 tokens.
    EXPECT_EQ(client.loadedModelPath(), kEndless);
    EXPECT_EQ(client.enhance("a", kPrompt), repeated("z", 32));

    client.unloadModel();
    EXPECT_FALSE(client.isModelLoaded());
    EXPECT_EQ(client.loadedModelPath(), std::nullopt);
    EXPECT_EQ(client.modelDescription(), std::nullopt);
    client.unloadModel();  // nothing loaded: still fine
    // The capture has been running since the start of the test, so this count takes in the
    // replacing load as well as the two unload calls.
    EXPECT_EQ(capture.count("Unloading local LLM model"), 2u);

    // Having had a model earlier makes no difference: after an unload, enhancing fails just as it
    // does before a first load.
    const auto error = errorOf([&] { client.enhance("hello", kPrompt); });
    EXPECT_EQ(error.kind(), LocalLLMError::Kind::contextInitFailed);
}

TEST_F(LocalLLMClientTest, ErrorsCarryTheTextsTheOverlayShows) {
    struct Case {
        LocalLLMError error;
        LocalLLMError::Kind kind;
        std::string text;
    };
    const std::vector<Case> cases{
        {LocalLLMError::modelLoadFailed("/m/x.gguf"), LocalLLMError::Kind::modelLoadFailed,
         "Failed to load model at /m/x.gguf"},
        {LocalLLMError::contextInitFailed(), LocalLLMError::Kind::contextInitFailed,
         "Failed to initialize model context"},
        {LocalLLMError::templateApplicationFailed(), LocalLLMError::Kind::templateApplicationFailed,
         "Failed to apply chat template"},
        {LocalLLMError::tokenizationFailed(), LocalLLMError::Kind::tokenizationFailed,
         "Failed to tokenize input"},
        {LocalLLMError::decodeFailed(), LocalLLMError::Kind::decodeFailed,
         "Decoding failed during inference"},
        {LocalLLMError::emptyResponse(), LocalLLMError::Kind::emptyResponse,
         "Model returned empty response"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.kind(), c.kind);
        // One side is a std::string, so this compares text. Where both sides are C strings, as at
        // the end of this test, EXPECT_STREQ is needed, because EXPECT_EQ would compare addresses.
        EXPECT_EQ(c.error.what(), c.text);
    }
    EXPECT_EQ(cases[0].error.path(), "/m/x.gguf");

    // Before any load.
    const auto error = errorOf([&] { client.enhance("hello", kPrompt); });
    EXPECT_EQ(error.kind(), LocalLLMError::Kind::contextInitFailed);
    EXPECT_STREQ(error.what(), "Failed to initialize model context");
}

TEST_F(LocalLLMClientTest, AFailedLoadLeavesNothingLoadedSoTheNextDictationLoadsAgain) {
    testing::TemporaryFolder folder;
    const std::string notAModel = (folder.path() / "broken.gguf").string();
    // The temporary stream is destroyed at the end of this statement, which writes out and closes
    // the file before a load opens it. The content starts with the letters GGUF but holds no
    // model.
    std::ofstream(notAModel) << "GGUF but not really";
    const std::string missing = (folder.path() / "missing.gguf").string();

    for (const auto& path : {missing, notAModel}) {
        SCOPED_TRACE(path);
        // A good model is loaded first in each round, so the failing load has something to
        // replace. The checks below show that the old model is not kept when its replacement
        // cannot be loaded.
        client.loadModel(kDictova);
        const auto error = errorOf([&] { client.loadModel(path); });
        EXPECT_EQ(error.kind(), LocalLLMError::Kind::modelLoadFailed);
        EXPECT_EQ(error.what(), "Failed to load model at " + path);
        EXPECT_FALSE(client.isModelLoaded());
        EXPECT_EQ(client.loadedModelPath(), std::nullopt);
        EXPECT_EQ(client.modelDescription(), std::nullopt);
    }
    // A failed load must not leave the client unusable: the next good one works as usual.
    client.loadModel(kDictova);
    EXPECT_EQ(client.enhance("<input>hello</input>", kPrompt), "dictova");
}

TEST_F(LocalLLMClientTest, NewTokensFollowTheLengthOfTheText) {
    client.loadModel(kEndless);
    // Each "a" is one token; the model says "z" (one token each) until its budget ends.
    const std::vector<std::pair<std::size_t, std::size_t>> budgets{
        {10, 32}, {21, 32}, {22, 33}, {100, 150}, {341, 511}, {1000, 512}};
    // The pairs fit one and a half new tokens per token of text, rounded down and held between 32
    // and 512. So 21 gives 31, raised to 32; 22 gives 33; 341 gives 511.5, cut to 511; 1000 gives
    // 1500, lowered to 512.
    for (const auto& [textTokens, newTokens] : budgets) {
        SCOPED_TRACE(textTokens);
        EXPECT_EQ(client.enhance(repeated("a", textTokens), kPrompt), repeated("z", newTokens));
    }
}

TEST_F(LocalLLMClientTest, ATextThatDoesNotFitTheContextFailsCleanly) {
    client.loadModel(kEndless);
    // 5000 tokens are more than the context holds; 3700 fit, but their answer would not.
    for (const std::size_t tokens : {5000u, 3700u}) {
        SCOPED_TRACE(tokens);
        // Both sizes must fail with the same error. The 3700 tokens would get the full budget of
        // 512, so text and answer alone need 4212 places, before the prompt and the template are
        // counted.
        const auto error = errorOf([&] { client.enhance(repeated("a", tokens), kPrompt); });
        EXPECT_EQ(error.kind(), LocalLLMError::Kind::decodeFailed);
        EXPECT_STREQ(error.what(), "Decoding failed during inference");
        // The failure concerns this one text; the model stays loaded and answers the shorter text
        // below without a new load.
        EXPECT_TRUE(client.isModelLoaded());
    }
    // A prompt longer than one batch is fed in slices.
    EXPECT_EQ(client.enhance(repeated("a", 2000), kPrompt), repeated("z", 512));
}

TEST_F(LocalLLMClientTest, GenerationStopsAtAStopMarkerAndDropsItsTokens) {
    // After "ok</s>" the model writes bytes that are no text: an answer that ran on past the
    // marker would come back empty.
    client.loadModel(kMarker);
    EXPECT_EQ(client.enhance("<input>okay</input>", kPrompt), "ok");
}

TEST_F(LocalLLMClientTest, ABudgetEndingInsideACharacterDropsOnlyThatCharacter) {
    // 22 tokens of text allow 33 new ones: sixteen "é" and the first byte of another.
    client.loadModel(kMultibyte);
    // "é" is two bytes in UTF-8 and the model writes one byte per token, so 33 tokens are 16 whole
    // characters and one loose byte, which must not reach the answer.
    EXPECT_EQ(client.enhance(repeated("a", 22), kPrompt), repeated("é", 16));
    // Ten tokens of text get the minimum of 32, which ends exactly after the sixteenth character,
    // so nothing is dropped.
    EXPECT_EQ(client.enhance(repeated("a", 10), kPrompt), repeated("é", 16));
}

TEST_F(LocalLLMClientTest, AModelWithoutAChatTemplateIsPromptedAsAPlainDialogue) {
    // The model ends its turn at once after "Assistant:"; with any chat template it would have
    // said "dictova".
    client.loadModel(kNoTemplate);
    const auto error = errorOf([&] { client.enhance("<input>hello</input>", kPrompt); });
    EXPECT_EQ(error.kind(), LocalLLMError::Kind::emptyResponse);
    EXPECT_STREQ(error.what(), "Model returned empty response");
    // After an error the model stays loaded and no idle unload is pending.
    EXPECT_TRUE(client.isModelLoaded());
    // Proving that no timer exists means waiting in real time for one to appear, here for 200 ms.
    EXPECT_FALSE(clock->waitForSleepers(1, 200ms));
}

TEST_F(LocalLLMClientTest, UnloadsAfterTwentyMinutesWithoutUse) {
    LogCapture capture(LogCapture::Output::silenced);
    client.loadModel(kDictova);
    // A load alone starts no timer.
    EXPECT_FALSE(clock->waitForSleepers(1, 200ms));

    client.enhance("<input>hello</input>", kPrompt);
    // Time may move only once the timer is asleep; a sleep that began after the jump could measure
    // its wait from the later time.
    ASSERT_TRUE(clock->waitForSleepers(1));
    clock->advance(1199s);
    EXPECT_TRUE(client.isModelLoaded());

    // Another enhancement starts the wait again.
    client.enhance("<input>hello</input>", kPrompt);
    ASSERT_TRUE(clock->waitForSleepers(1));
    // This is 2398 s after the first enhancement but 1199 s after the second. Had the second not
    // restarted the wait, the model would be gone by now.
    clock->advance(1199s);
    EXPECT_TRUE(client.isModelLoaded());
    EXPECT_FALSE(capture.contains("Idle timeout reached"));

    // Completes the 1200 s. The unload happens on another thread, so the test polls for it and
    // does not check at once.
    clock->advance(1s);
    EXPECT_TRUE(eventually([&] { return !client.isModelLoaded(); }));
    EXPECT_EQ(client.loadedModelPath(), std::nullopt);
    EXPECT_TRUE(capture.contains(LogLevel::info, "AIEnhance",
                                 "Idle timeout reached — unloading local LLM"));
    EXPECT_TRUE(eventually([&] { return clock->sleeperCount() == 0; }));
}

TEST_F(LocalLLMClientTest, LoadingOrUnloadingCancelsThePendingIdleUnload) {
    client.loadModel(kDictova);
    client.enhance("<input>hello</input>", kPrompt);
    ASSERT_TRUE(clock->waitForSleepers(1));
    client.loadModel(kDictova);
    EXPECT_TRUE(eventually([&] { return clock->sleeperCount() == 0; }));
    // Passes the full timeout after the reload. A timer left over from the enhancement would
    // unload the new model here.
    clock->advance(1200s);
    EXPECT_TRUE(client.isModelLoaded());

    client.enhance("<input>hello</input>", kPrompt);
    ASSERT_TRUE(clock->waitForSleepers(1));
    client.unloadModel();
    // With the model already gone, the loaded state can't tell whether the timer was cancelled, so
    // the sleeper count is checked.
    EXPECT_TRUE(eventually([&] { return clock->sleeperCount() == 0; }));
}

TEST_F(LocalLLMClientTest, AClientThatGoesAwayTakesItsTimerAlong) {
    client.loadModel(kDictova);
    client.enhance("<input>hello</input>", kPrompt);
    ASSERT_TRUE(clock->waitForSleepers(1));
    // Both the client and the live object are let go, so that nothing in the fixture keeps the
    // live one in use. The fixture still holds the clock and can count its sleepers.
    client = LocalLLMClient::testValue();
    live.reset();
    EXPECT_TRUE(eventually([&] { return clock->sleeperCount() == 0; }));
}

TEST(LocalLLMClientRecordTest, TestValueReportsEveryOperationAsUnimplemented) {
    EXPECT_EQ(LocalLLMClient::key, "localLLM");
    // Has to exist before the calls below, whose reports it collects. The calls return neutral
    // values and do not throw, and the messages are compared in the order of the calls.
    IssueCapture issues;
    auto client = LocalLLMClient::testValue();
    client.loadModel("/m.gguf");
    EXPECT_EQ(client.enhance("text", "prompt"), "");
    client.unloadModel();
    EXPECT_FALSE(client.isModelLoaded());
    EXPECT_EQ(client.loadedModelPath(), std::nullopt);
    EXPECT_EQ(client.modelDescription(), std::nullopt);
    EXPECT_EQ(issues.messages(), (std::vector<std::string>{
                                     "Unimplemented: 'LocalLLMClient.loadModel'",
                                     "Unimplemented: 'LocalLLMClient.enhance'",
                                     "Unimplemented: 'LocalLLMClient.unloadModel'",
                                     "Unimplemented: 'LocalLLMClient.isModelLoaded'",
                                     "Unimplemented: 'LocalLLMClient.loadedModelPath'",
                                     "Unimplemented: 'LocalLLMClient.modelDescription'",
                                 }));
}

}  // namespace
}  // namespace dictova
