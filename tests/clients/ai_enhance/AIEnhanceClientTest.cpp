/*
 * Checks the client that sends a dictated text to an AI service, over real HTTP against a loopback
 * server. Environment variables point the five network providers at that server; each test scripts
 * its answer, calls enhance, and then looks at the result or the error and at the requests the
 * server recorded. The tests cover request formats, the reading of answers, error texts, size
 * limits, retries and the hiding of the key. The last one needs no server and looks at the test
 * values and the system model.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "arch/IssueReporting.h"
#include "app/live/ai_enhance/AIEnhanceClientLive.h"
#include "clients/apple_intelligence/AppleIntelligenceClientLive.h"
#include "core/json/Json.h"
#include "core/log/LogCapture.h"
#include "core/records/DownloadErrorMessage.h"
#include "support/Expectations.h"
#include "support/LoopbackHttpServer.h"
#include "support/ScopedEnvironment.h"

namespace dictova {
namespace {

using namespace std::chrono_literals;
using testing::errorOf;
using testing::RecordedRequest;
using testing::ScriptedResponse;

// The tests search request targets and log lines for this value, so it must not occur there for
// any other reason.
const std::string kKey = "sk-test-key-5f2a9c";
const std::string kPrompt = "Fix the text.";
// Nine characters long, which the log test counts on.
const std::string kText = "helo wrld";

// The type deduced here is an initializer list, whose strings stay valid because it lives at
// namespace scope.
const auto kVariables = {"DICTOVA_OPENAI_BASE_URL", "DICTOVA_GROQ_BASE_URL",
                         "DICTOVA_MISTRAL_BASE_URL", "DICTOVA_ANTHROPIC_BASE_URL",
                         "DICTOVA_GEMINI_BASE_URL"};

// OpenAI, Groq and Mistral share this answer format. Dumping the content as JSON adds the quotes
// and escapes, so a text with line breaks still gives a valid body.
std::string chatAnswer(const std::string& content) {
    return R"({"id":"x","choices":[{"index":0,"message":{"role":"assistant","content":)" +
           json::dump(content) + "}}]}";
}
std::string anthropicAnswer(const std::string& text) {
    return R"({"content":[{"type":"text","text":)" + json::dump(text) + "}]}";
}
std::string geminiAnswer(const std::string& text) {
    return R"({"candidates":[{"content":{"parts":[{"text":)" + json::dump(text) +
           R"(}],"role":"model"}}]})";
}

// Every vendor address points at one loopback server for the test.
class AIEnhanceClientTest : public ::testing::Test {
  protected:
    AIEnhanceClientTest() {
        AIEnhanceClientLive::Options options;
        options.timeout = 500ms;  // the program waits 15 s
        // Built in the constructor body, when the members below are ready and the variables
        // already hold the server's address.
        client = AIEnhanceClientLive(options).client();
    }

    // Leaving out the model lets the client pick the provider's default.
    std::string enhance(AIProvider provider, std::optional<std::string> model = std::nullopt,
                        const std::string& text = kText) {
        return client.enhance(text, provider, kKey, model, kPrompt, {});
    }

    // The order of these members matters: the server must exist before its address goes into the
    // variables, and the variables are put away before the server ends.
    testing::LoopbackHttpServer server;
    testing::ScopedEnvironment endpoints{kVariables, server.baseURL()};
    AIEnhanceClient client;
};

TEST_F(AIEnhanceClientTest, SendsEachProvidersRequest) {
    // The bodies are compared as exact text, so the order of keys and the spacing are part of what
    // is checked. %M stands for the model.
    const std::string chatBody =
        R"({"model":"%M","messages":[{"role":"system","content":"Fix the text."},)"
        R"({"role":"user","content":"helo wrld"}]})";
    struct Case {
        AIProvider provider;
        std::optional<std::string> model;
        std::string path;
        // Headers that must be there; others in the request are not looked at.
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        std::string answer;
    };
    const auto chat = [&](const std::string& model) {
        std::string body = chatBody;
        // Replaces the two characters of %M, which must occur in the template.
        body.replace(body.find("%M"), 2, model);
        return body;
    };
    const std::vector<std::pair<std::string, std::string>> bearer{
        {"Content-Type", "application/json"}, {"Authorization", "Bearer " + kKey}};
    // No model and an empty model both give the default: each openai case without a name sends
    // gpt-5-nano, while gpt-5-mini goes out as given. In the last case the slash becomes %2F, the
    // question mark %3F, the equals sign %3D, the space %20 and the hash %23, while the dots stay.
    const std::vector<Case> cases{
        {AIProvider::openai, std::nullopt, "/v1/chat/completions", bearer, chat("gpt-5-nano"),
         chatAnswer("hello world")},
        {AIProvider::openai, "", "/v1/chat/completions", bearer, chat("gpt-5-nano"),
         chatAnswer("hello world")},
        {AIProvider::openai, "gpt-5-mini", "/v1/chat/completions", bearer, chat("gpt-5-mini"),
         chatAnswer("hello world")},
        {AIProvider::groq, std::nullopt, "/openai/v1/chat/completions", bearer,
         chat("openai/gpt-oss-20b"), chatAnswer("hello world")},
        {AIProvider::mistral, std::nullopt, "/v1/chat/completions", bearer,
         chat("mistral-small-latest"), chatAnswer("hello world")},
        {AIProvider::anthropic,
         std::nullopt,
         "/v1/messages",
         {{"Content-Type", "application/json"},
          {"x-api-key", kKey},
          {"anthropic-version", "2023-06-01"}},
         R"({"model":"claude-sonnet-4-6","max_tokens":8192,"system":"Fix the text.",)"
         R"("messages":[{"role":"user","content":"helo wrld"}]})",
         anthropicAnswer("hello world")},
        {AIProvider::gemini,
         std::nullopt,
         "/v1beta/models/gemini-2.5-flash:generateContent",
         {{"Content-Type", "application/json"}, {"x-goog-api-key", kKey}},
         R"({"system_instruction":{"parts":[{"text":"Fix the text."}]},)"
         R"("contents":[{"parts":[{"text":"helo wrld"}]}],"generationConfig":{"temperature":0.3}})",
         geminiAnswer("hello world")},
        // A model id is one path segment, whatever it holds.
        {AIProvider::gemini,
         "../x?key=1 #",
         "/v1beta/models/..%2Fx%3Fkey%3D1%20%23:generateContent",
         {{"x-goog-api-key", kKey}},
         R"({"system_instruction":{"parts":[{"text":"Fix the text."}]},)"
         R"("contents":[{"parts":[{"text":"helo wrld"}]}],"generationConfig":{"temperature":0.3}})",
         geminiAnswer("hello world")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.provider)) + " " + c.model.value_or("(none)"));
        // Drops the previous case's request, so that exactly one is expected below.
        server.clearRequests();
        server.fallback([&](const RecordedRequest&) {
            return ScriptedResponse{.body = c.answer, .contentType = "application/json"};
        });
        EXPECT_EQ(enhance(c.provider, c.model), "hello world");
        const auto requests = server.requests();
        // Stops the test here if the count is wrong, since the next line reads the first element.
        ASSERT_EQ(requests.size(), 1u);
        const auto& request = requests[0];
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, c.path);
        for (const auto& [name, value] : c.headers)
            EXPECT_EQ(request.header(name), value) << name;
        EXPECT_EQ(request.body, c.body);
        // Gemini's key header must not go to another provider. A header that was not sent reads as
        // an empty string.
        if (c.provider != AIProvider::gemini) {
            EXPECT_EQ(request.header("x-goog-api-key"), "");
        }
        // No key where the server's access log would keep it.
        EXPECT_EQ(request.target.find(kKey), std::string::npos);
    }
}

TEST_F(AIEnhanceClientTest, ReadsAnswersAsReceivedAndRefusesEmptyOnes) {
    struct Case {
        std::string what;
        AIProvider provider;
        std::string body;
        // An empty string and no value mean different things here: the first is a valid answer,
        // the second an error.
        std::optional<std::string> text;  // none: emptyResponse
    };
    // Blanks and line breaks come back untouched. Content that is present but empty counts as a
    // text, whereas null content, a missing key or an empty list leaves nothing to return and
    // fails as an empty response.
    const std::vector<Case> cases{
        {"blanks kept", AIProvider::openai, chatAnswer("  hello\n"), "  hello\n"},
        {"empty content is a text", AIProvider::openai, chatAnswer(""), ""},
        {"no choices", AIProvider::openai, R"({"choices":[]})", std::nullopt},
        {"null content", AIProvider::groq,
         R"({"choices":[{"message":{"role":"assistant","content":null}}]})", std::nullopt},
        {"no content key", AIProvider::mistral, R"({"choices":[{"message":{}}]})", std::nullopt},
        {"anthropic text", AIProvider::anthropic, anthropicAnswer(" hi "), " hi "},
        {"anthropic no blocks", AIProvider::anthropic, R"({"content":[]})", std::nullopt},
        {"anthropic block without text", AIProvider::anthropic,
         R"({"content":[{"type":"tool_use"}]})", std::nullopt},
        {"gemini text", AIProvider::gemini, geminiAnswer("hi"), "hi"},
        {"gemini no candidates", AIProvider::gemini, R"({"promptFeedback":{}})", std::nullopt},
        {"gemini empty candidates", AIProvider::gemini, R"({"candidates":[]})", std::nullopt},
        {"gemini no parts", AIProvider::gemini, R"({"candidates":[{"content":{"parts":[]}}]})",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.fallback([&](const RecordedRequest&) { return ScriptedResponse{.body = c.body}; });
        // Asks whether a text is expected, not whether it is non-empty, so the empty-content case
        // is compared as a text.
        if (c.text) {
            EXPECT_EQ(enhance(c.provider), *c.text);
        } else {
            const auto error = errorOf<AIEnhanceError>([&] { enhance(c.provider); });
            EXPECT_EQ(error.kind(), AIEnhanceError::Kind::emptyResponse);
            EXPECT_STREQ(error.what(), "AI returned an empty response.");
        }
    }
    // A body that is not the provider's format fails as a decoding error.
    for (const std::string body : {"not json", R"({"choices":{}})", R"({"id":1})",
                                   R"({"choices":[{"message":{"content":5}}]})"}) {
        SCOPED_TRACE(body);
        server.fallback([&](const RecordedRequest&) { return ScriptedResponse{.body = body}; });
        // The line between the two errors is fine: an empty choices list is an empty response, but
        // choices as an object, no choices at all or a number as content is a decoding error.
        EXPECT_THROW(enhance(AIProvider::openai), json::JsonError);
    }
}

TEST_F(AIEnhanceClientTest, FailedStatusesCarryTheServicesText) {
    struct Case {
        int status;
        std::string body;
        std::string message;
    };
    const std::string jsonError = R"({"error":{"message":"Invalid API key","code":401}})";
    // The body is passed on as it is, so a JSON error is not reduced to its inner message. Bytes
    // that are not valid UTF-8 give the fixed text, but an empty body stays empty.
    const std::vector<Case> cases{
        {401, jsonError, jsonError},
        {500, "\xff\xfe broken", "Unknown error"},
        {429, "", ""},
        // One line: line breaks of every kind become spaces.
        {503, "first\r\nsecond\xc2\x85third", "first  second third"},
        // A key the service echoes back is never shown.
        {401, "Incorrect API key provided: " + kKey + ".",
         "Incorrect API key provided: <redacted>."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        server.fallback([&](const RecordedRequest&) {
            return ScriptedResponse{.status = c.status, .body = c.body};
        });
        const auto error = errorOf<AIEnhanceError>([&] { enhance(AIProvider::anthropic); });
        EXPECT_EQ(error.kind(), AIEnhanceError::Kind::apiError);
        EXPECT_EQ(error.statusCode(), c.status);
        EXPECT_EQ(error.message(), c.message);
        // The prefix stays even without a message: status 429 with an empty body gives the prefix,
        // a colon and a space.
        EXPECT_EQ(error.what(), "AI error (" + std::to_string(c.status) + "): " + c.message);
    }
}

TEST_F(AIEnhanceClientTest, AnAnswerThatNeverEndsOrHoldsTooMuchTextFailsClearly) {
    // Two limits are met here. The first answer is cut off for its raw size; the second ends
    // normally at a little over 300 KiB, passes that limit, and fails for the length of the text
    // inside it.
    const std::vector<std::pair<ScriptedResponse, std::string>> answers{
        // Paced, so that a client reading to the end meets the time-out, not the machine's end.
        {{.body = std::string(64 * 1024, ' '), .chunkDelay = 1ms, .endless = true},
         "The server's answer is larger than this request can take."},
        {{.body = chatAnswer(std::string(300 * 1024, 'w'))},
         "The service's text is longer than any dictation can be."},
    };
    for (const auto& [answer, message] : answers) {
        server.fallback([&](const RecordedRequest&) { return answer; });
        const auto error = errorOf<URLError>([&] { enhance(AIProvider::openai); });
        // Both limits share this code, so only the message tells which one was hit.
        EXPECT_EQ(error.code(), URLError::dataLengthExceedsMaximum);
        EXPECT_EQ(error.what(), message);
    }
}

TEST_F(AIEnhanceClientTest, OnDeviceProvidersAreRefusedWithoutARequest) {
    // These two have no network service behind them. The refusal must come before anything is
    // sent, as the empty request list below confirms.
    for (const auto provider : {AIProvider::local, AIProvider::appleIntelligence}) {
        const auto error = errorOf<AIEnhanceError>([&] { enhance(provider); });
        EXPECT_EQ(error.kind(), AIEnhanceError::Kind::invalidResponse);
        EXPECT_STREQ(error.what(), "Invalid response from AI service.");
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(AIEnhanceClientTest, ADroppedConnectionIsSentOnceMoreAndATimeOutIsNot) {
    int attempts = 0;
    server.fallback([&](const RecordedRequest&) {
        // Dropping after zero bytes closes the connection before any answer arrives. Only the
        // first attempt is dropped, so the second one succeeds and the caller sees no error.
        return ++attempts == 1 ? ScriptedResponse{.body = chatAnswer("ok"), .dropAfterBytes = 0}
                               : ScriptedResponse{.body = chatAnswer("ok")};
    });
    EXPECT_EQ(enhance(AIProvider::openai), "ok");
    EXPECT_EQ(server.requests().size(), 2u);

    server.clearRequests();
    server.fallback([&](const RecordedRequest&) {
        return ScriptedResponse{.body = chatAnswer("ok"), .dropAfterBytes = 0};
    });
    auto lost = errorOf<URLError>([&] { enhance(AIProvider::openai); });
    EXPECT_EQ(lost.code(), URLError::networkConnectionLost);
    // Every attempt is dropped now, and two requests show that the client tries once more and then
    // gives up.
    EXPECT_EQ(server.requests().size(), 2u);

    server.clearRequests();
    server.fallback([&](const RecordedRequest&) {
        // Well past the client's 500 ms, so the time-out comes first.
        return ScriptedResponse{.body = chatAnswer("late"), .delay = 3s};
    });
    auto timedOut = errorOf<URLError>([&] { enhance(AIProvider::openai); });
    EXPECT_EQ(timedOut.code(), URLError::timedOut);
    // One request only: sending again after a time-out would make the user wait the full time
    // twice.
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(AIEnhanceClientTest, NoLogLineHoldsTheKey) {
    // With private values shown in the log, a missing key is due to its removal from the text and
    // not to the masking of private values.
    ScopedPrivateLogging reveal(true);
    LogCapture capture(LogCapture::Output::silenced);
    server.fallback([&](const RecordedRequest&) {
        return ScriptedResponse{.body = chatAnswer("hello world")};
    });
    EXPECT_EQ(enhance(AIProvider::openai), "hello world");
    server.fallback([&](const RecordedRequest&) {
        // The service repeats the key in its error, which is the way it could reach the log.
        return ScriptedResponse{.status = 401, .body = "bad key " + kKey};
    });
    EXPECT_THROW(enhance(AIProvider::gemini), AIEnhanceError);

    // The log gives lengths instead of texts: 9 for the input and 11 for the answer.
    EXPECT_TRUE(capture.contains(LogLevel::info, "AIEnhance",
                                 "Starting openai request with model=gpt-5-nano, input=9 chars"));
    // The text ends before the duration, which differs from run to run; the two checks on the
    // failed request leave it out in the same way.
    EXPECT_TRUE(capture.contains("Success: openai gpt-5-nano returned 11 chars in "));
    EXPECT_TRUE(
        capture.contains(LogLevel::error, "AIEnhance", "API error 401: bad key <redacted>"));
    EXPECT_TRUE(capture.contains(LogLevel::error, "AIEnhance",
                                 "ERROR: gemini gemini-2.5-flash failed after "));
    EXPECT_TRUE(capture.contains("s — AI error (401): bad key <redacted>"));
    // Looks through all captured lines, including those that no check above names.
    for (const auto& line : capture.lines())
        EXPECT_EQ(line.find(kKey), std::string::npos) << line;
}

TEST(AIEnhanceClientRecordTest, TestValuesAreUnimplementedAndTheSystemModelIsUnavailable) {
    EXPECT_EQ(AIEnhanceClient::key, "aiEnhance");
    EXPECT_EQ(AppleIntelligenceClient::key, "appleIntelligence");
    {
        IssueCapture issues;
        // A test value reports the call as an issue and returns, so one block can collect the
        // reports of all three calls in order.
        AIEnhanceClient::testValue().enhance("t", AIProvider::openai, "k", std::nullopt, "p", {});
        AppleIntelligenceClient::testValue().isAvailable();
        AppleIntelligenceClient::testValue().enhance("t", "p");
        EXPECT_EQ(issues.messages(), (std::vector<std::string>{
                                         "Unimplemented: 'AIEnhanceClient.enhance'",
                                         "Unimplemented: 'AppleIntelligenceClient.isAvailable'",
                                         "Unimplemented: 'AppleIntelligenceClient.enhance'",
                                     }));
    }
    const auto system = AppleIntelligenceClientLive::liveValue();
    EXPECT_FALSE(system.isAvailable());
    // Without the system model the text comes back exactly as given, outer blanks and line break
    // included, and the prompt has no effect.
    EXPECT_EQ(system.enhance("  some text\n", "Fix it."), "  some text\n");
}

}  // namespace
}  // namespace dictova
