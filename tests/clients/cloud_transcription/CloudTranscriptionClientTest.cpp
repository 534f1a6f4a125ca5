/*
 * Drives the live cloud transcription client against a loopback HTTP server that stands in for the
 * four vendors. The fixture points the vendors' base URL variables at that server, writes a small
 * recording and sets a default answer; a test then scripts its own answers, calls transcribe() and
 * looks at the returned text or error, the requests the server recorded and the captured log
 * lines. The exact bytes of an upload are checked separately on the static upload(), which takes a
 * fixed boundary and sends nothing.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "arch/IssueReporting.h"
#include "app/live/cloud_transcription/CloudTranscriptionClientLive.h"
#include "core/json/Json.h"
#include "core/log/LogCapture.h"
#include "core/records/DownloadErrorMessage.h"
#include "core/values/Uuid.h"
#include "support/Expectations.h"
#include "support/LoopbackHttpServer.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryFolder.h"

namespace dictova {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::errorOf;
using testing::RecordedRequest;
using testing::ScriptedResponse;

const std::string kKey = "xi-test-key-77c1";
// The length 8 is given because the text holds a zero byte right after RIFF, where a plain C
// string would end. With "WAVEdata" it makes 16 bytes, among them 0xff, which is not valid UTF-8,
// so a body handled as text would show.
const std::string kAudio = std::string("RIFF\x00\x01\x02\xff", 8) + "WAVEdata";
// Fixed, so that whole bodies can be compared byte for byte. It has the upper-case UUID form that
// real uploads use, and it must stay above kClosing, which is built from it at start-up.
const std::string kBoundary = "6F1B7F2C-3D7A-4E2B-9C51-0A8E4C1F9D23";

// Deduced as a std::initializer_list; at namespace scope its array lives as long as the program,
// so fixtures can go on using it.
const auto kVariables = {"DICTOVA_OPENAI_BASE_URL", "DICTOVA_GROQ_BASE_URL",
                         "DICTOVA_MISTRAL_BASE_URL", "DICTOVA_ELEVENLABS_BASE_URL"};

// One text field of the form. It ends with its own line break, so parts and the closing line can
// simply be joined.
std::string part(const std::string& name, const std::string& value) {
    return "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" +
           value + "\r\n";
}
// The file's part differs from a text field by its file name and content type, and it carries the
// raw bytes of kAudio.
std::string filePart(const std::string& fileName, const std::string& type) {
    return "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" +
           fileName + "\"\r\nContent-Type: " + type + "\r\n\r\n" + kAudio + "\r\n";
}
const std::string kClosing = "--" + kBoundary + "--\r\n";

class CloudTranscriptionClientTest : public ::testing::Test {
  protected:
    // The members are complete when this body runs, so the client is made with the endpoint
    // variables already set. The default answer has spaces around its text, to show whether they
    // are kept.
    CloudTranscriptionClientTest() {
        CloudTranscriptionClientLive::Options options;
        options.timeout = 2s;  // the program waits 30 s
        client = CloudTranscriptionClientLive(options).client();
        std::ofstream(recording, std::ios::binary) << kAudio;
        server.fallback([](const RecordedRequest&) {
            return ScriptedResponse{.body = R"({"text":" Hello world. ","language":"en"})"};
        });
    }

    std::string transcribe(CloudTranscriptionVendor vendor, const std::string& model,
                           std::optional<std::string> language, const fs::path& file) {
        return client.transcribe(file, vendor, kKey, model, language, {});
    }

    testing::TemporaryFolder folder;
    fs::path recording = folder / "1700000000.0.wav";
    testing::LoopbackHttpServer server;
    // Declared after the server because it needs its base URL, and therefore undone before the
    // server goes away.
    testing::ScopedEnvironment endpoints{kVariables, server.baseURL()};
    CloudTranscriptionClient client;
};

// Compares the URL, headers and full body of one upload for each vendor. None of the files is
// written to the folder: upload() gets the bytes as an argument and takes the name and type from
// the path.
TEST_F(CloudTranscriptionClientTest, BuildsEachVendorsUpload) {
    using V = CloudTranscriptionVendor;
    struct Case {
        V vendor;
        std::string file;
        std::optional<std::string> languageCode;
        std::string path;
        std::pair<std::string, std::string> authentication;
        std::string body;
    };
    // The order of the parts matters, as bodies are compared whole: file, model, then language,
    // which is left out when there is none. ElevenLabs has its own key header and the field names
    // model_id and language_code. "a.M4A" keeps its spelling in the file name, though its type is
    // found regardless of case.
    const std::vector<Case> cases{
        {V::openai,
         "a.wav",
         "en",
         "/v1/audio/transcriptions",
         {"Authorization", "Bearer " + kKey},
         filePart("a.wav", "audio/wav") + part("model", "m1") + part("language", "en") + kClosing},
        {V::groq,
         "a.M4A",
         std::nullopt,
         "/openai/v1/audio/transcriptions",
         {"Authorization", "Bearer " + kKey},
         filePart("a.M4A", "audio/mp4") + part("model", "m1") + kClosing},
        {V::mistral,
         "take two.mp3",
         "fr",
         "/v1/audio/transcriptions",
         {"Authorization", "Bearer " + kKey},
         filePart("take two.mp3", "audio/mpeg") + part("model", "m1") + part("language", "fr") +
             kClosing},
        {V::elevenlabs,
         "a",
         "zho",
         "/v1/speech-to-text",
         {"xi-api-key", kKey},
         filePart("a", "audio/wav") + part("model_id", "m1") + part("language_code", "zho") +
             kClosing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto upload = CloudTranscriptionClientLive::upload(
            c.vendor, folder / c.file, kAudio, kKey, "m1", c.languageCode, kBoundary);
        EXPECT_EQ(upload.url, server.baseURL() + c.path);
        EXPECT_EQ(
            upload.headers,
            (net::HttpHeaders{c.authentication,
                              {"Content-Type", "multipart/form-data; boundary=" + kBoundary}}));
        EXPECT_EQ(upload.body, c.body);
    }
    // An extension outside the known ones, such as flac, and a name without one both fall back to
    // audio/wav.
    const std::vector<std::pair<std::string, std::string>> types{
        {"x.m4a", "audio/mp4"},      {"x.MP3", "audio/mpeg"}, {"x.wav", "audio/wav"},
        {"x.webm", "audio/webm"},    {"x.Ogg", "audio/ogg"},  {"x.flac", "audio/wav"},
        {"noextension", "audio/wav"}};
    for (const auto& [file, type] : types)
        EXPECT_EQ(CloudTranscriptionClientLive::mimeType(file), type) << file;
}

TEST_F(CloudTranscriptionClientTest, UploadsTheRecordingAndReturnsTheTextAsReceived) {
    using V = CloudTranscriptionVendor;
    struct Case {
        V vendor;
        std::string model;
        std::optional<std::string> language;
        std::string sentModel;
        std::optional<std::string> sentLanguage;
    };
    // What the caller passes is not always what is sent. "zh-Hant" becomes "zh" for OpenAI but
    // "zho" for ElevenLabs, realtime models are swapped for ones that take a whole file, an
    // unknown model goes through unchanged and an empty language counts as none.
    const std::vector<Case> cases{
        {V::openai, "whisper-1", "zh-Hant", "whisper-1", "zh"},
        {V::elevenlabs, "scribe_v2_realtime", "zh-Hant", "scribe_v2", "zho"},
        {V::mistral, "voxtral-mini-transcribe-realtime-2602", std::nullopt, "voxtral-mini-latest",
         std::nullopt},
        {V::groq, "some-new-model", "", "some-new-model", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        // Requests pile up in the server, so they are dropped before each case for the count of
        // one below to hold.
        server.clearRequests();
        EXPECT_EQ(transcribe(c.vendor, c.model, c.language, recording), " Hello world. ");
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);
        const auto& request = requests[0];
        EXPECT_EQ(request.method, "POST");
        // A fresh canonical upper-case UUID per upload.
        const std::string contentType = request.header("Content-Type");
        const std::string prefix = "multipart/form-data; boundary=";
        ASSERT_EQ(contentType.rfind(prefix, 0), 0u);
        const std::string boundary = contentType.substr(prefix.size());
        ASSERT_TRUE(Uuid::parse(boundary));
        // Uuid::parse may accept other spellings, so the boundary is also compared with the form
        // the parsed value prints.
        EXPECT_EQ(boundary, Uuid::parse(boundary)->string());
        // The boundary differs from upload to upload, so the expected request is rebuilt with the
        // one that was received.
        const auto expected = CloudTranscriptionClientLive::upload(
            c.vendor, recording, kAudio, kKey, c.sentModel, c.sentLanguage, boundary);
        EXPECT_EQ(server.baseURL() + request.target, expected.url);
        for (const auto& [name, value] : expected.headers)
            EXPECT_EQ(request.header(name), value) << name;
        // The loopback server takes multipart forms apart instead of keeping their bytes; the
        // bytes of the body are compared in BuildsEachVendorsUpload.
        EXPECT_EQ(request.header("Content-Length"), std::to_string(expected.body.size()));
    }
}

TEST_F(CloudTranscriptionClientTest, FilesOverTwentyFiveMebibytesAreRefusedBeforeSending) {
    const fs::path limit = folder / "limit.wav";
    std::ofstream(limit, std::ios::binary).close();
    // 25 * 1024 * 1024 = 26214400 bytes, the largest size still accepted. Growing an empty file
    // avoids writing that much data here.
    fs::resize_file(limit, 26214400);
    // 25 MiB on a busy machine: the program's own time-out.
    client = CloudTranscriptionClientLive().client();
    EXPECT_EQ(transcribe(CloudTranscriptionVendor::openai, "whisper-1", std::nullopt, limit),
              " Hello world. ");
    ASSERT_EQ(server.requests().size(), 1u);
    // The form's own lines come on top of the audio, so the request is larger than the limit,
    // which applies to the file alone.
    EXPECT_GT(std::stoull(server.requests()[0].header("Content-Length")), 26214400u);

    server.clearRequests();
    // One byte more is refused, although the message rounds the size to the same 25.0MB.
    fs::resize_file(limit, 26214401);
    const auto error = errorOf<CloudTranscriptionError>(
        [&] { transcribe(CloudTranscriptionVendor::openai, "whisper-1", std::nullopt, limit); });
    EXPECT_EQ(error.kind(), CloudTranscriptionError::Kind::fileTooLarge);
    EXPECT_STREQ(error.what(), "Audio file too large (25.0MB). Maximum is 25MB.");
    EXPECT_TRUE(server.requests().empty());

    // A missing file surfaces as the filesystem's own error, not as a CloudTranscriptionError, and
    // also before a request is made.
    EXPECT_THROW(transcribe(CloudTranscriptionVendor::openai, "whisper-1", std::nullopt,
                            folder / "missing.wav"),
                 fs::filesystem_error);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(CloudTranscriptionClientTest, FailuresCarryTheServicesTextAndTheirDescriptions) {
    struct Case {
        int status;
        std::string body;
        std::string message;
    };
    const std::string jsonError = R"({"detail":{"status":"invalid_api_key"}})";
    // A JSON error is passed on as its raw text. The bytes c3 28 are not valid UTF-8, since 28
    // cannot continue the sequence c3 begins, so a fixed text replaces them. A key echoed by the
    // service is masked.
    for (const Case& c :
         std::vector<Case>{{401, jsonError, jsonError},
                           {503, "\xc3\x28", "Unknown error"},
                           {401, "key " + kKey + " refused", "key <redacted> refused"}}) {
        SCOPED_TRACE(c.status);
        // The handler refers to this round's case, so each round installs a new one before it
        // sends.
        server.fallback([&](const RecordedRequest&) {
            return ScriptedResponse{.status = c.status, .body = c.body};
        });
        const auto error = errorOf<CloudTranscriptionError>([&] {
            transcribe(CloudTranscriptionVendor::elevenlabs, "scribe_v2", std::nullopt, recording);
        });
        EXPECT_EQ(error.kind(), CloudTranscriptionError::Kind::apiError);
        EXPECT_EQ(error.statusCode(), c.status);
        EXPECT_EQ(error.what(),
                  "Transcription error (" + std::to_string(c.status) + "): " + c.message);
    }
    // A 2xx answer without a string "text" fails as a decoding error.
    for (const std::string body : {R"({"words":[]})", R"({"text":null})", "<html>"}) {
        server.fallback([&](const RecordedRequest&) { return ScriptedResponse{.body = body}; });
        EXPECT_THROW(transcribe(CloudTranscriptionVendor::openai, "m", std::nullopt, recording),
                     json::JsonError)
            << body;
    }
    // 31.25 is an exact tie in binary, and formatting to one decimal rounds it to the even digit:
    // 31.2, not 31.3.
    const std::vector<std::pair<CloudTranscriptionError, std::string>> texts{
        {CloudTranscriptionError::invalidResponse(),
         "Invalid response from transcription service."},
        {CloudTranscriptionError::noApiKey(), "No API key configured for cloud transcription."},
        {CloudTranscriptionError::fileTooLarge(31.25),
         "Audio file too large (31.2MB). Maximum is 25MB."},
    };
    for (const auto& [error, text] : texts)
        EXPECT_EQ(error.what(), text);
}

// A vendor that answers without end, or far more than a transcript, fails the call with a clear
// error at once; a huge error answer becomes one short line in the error and in the log.
TEST_F(CloudTranscriptionClientTest, OversizedAnswersFailClearlyAndErrorTextsStayOneShortLine) {
    ScopedPrivateLogging reveal(true);
    LogCapture capture(LogCapture::Output::silenced);
    const std::string words(64 * 1024, 'w');
    const std::string tooLarge = "The server's answer is larger than this request can take.";
    // Two limits raise the same error code and are told apart by their message: one on the size of
    // the answer, passed by 5 MiB, and a lower one on the text taken from it, passed by 300 KiB.
    // The endless answer shows that the call gives up while data is still arriving.
    const std::vector<std::pair<ScriptedResponse, std::string>> oversized{
        // Paced, so that a client reading to the end meets the time-out, not the machine's end.
        {{.body = R"({"text":")" + words, .chunkDelay = 1ms, .endless = true}, tooLarge},
        {{.body = R"({"text":")" + std::string(5 * 1024 * 1024, 'w') + R"("})"}, tooLarge},
        // Within the answer's bound, but more text than the rules should run over.
        {{.body = R"({"text":")" + std::string(300 * 1024, 'w') + R"("})"},
         "The service's text is longer than any dictation can be."},
    };
    for (const auto& [answer, message] : oversized) {
        server.fallback([&](const RecordedRequest&) { return answer; });
        const auto error = errorOf<URLError>(
            [&] { transcribe(CloudTranscriptionVendor::openai, "m", std::nullopt, recording); });
        EXPECT_EQ(error.code(), URLError::dataLengthExceedsMaximum);
        EXPECT_EQ(error.what(), message);
    }

    // An error answer without end must still give an API error with its status, unlike an endless
    // 200 above, which fails for its size.
    server.fallback([&](const RecordedRequest&) {
        return ScriptedResponse{.status = 500,
                                .body = "line one\r\nline two\n" + words,
                                .chunkDelay = 1ms,
                                .endless = true};
    });
    const auto error = errorOf<CloudTranscriptionError>(
        [&] { transcribe(CloudTranscriptionVendor::groq, "m", std::nullopt, recording); });
    EXPECT_EQ(error.statusCode(), 500);
    // Each line break character becomes a space, so "\r\n" leaves two and the start takes 19
    // bytes. The ellipsis takes 3 in UTF-8, which leaves 500 - 19 - 3 = 478 bytes of "w" and a
    // message of 500 bytes in all.
    EXPECT_EQ(error.message(), "line one  line two " + words.substr(0, 500 - 19 - 3) + "…");
    // Goes through all captured lines, including those of the oversized answers; 700 leaves room
    // for the text around a 500-byte message.
    for (const auto& line : capture.lines()) {
        EXPECT_LT(line.size(), 700u) << line.substr(0, 100);
        EXPECT_EQ(line.find('\n'), std::string::npos) << line.substr(0, 100);
    }
    EXPECT_TRUE(capture.contains(LogLevel::error, "CloudTranscription",
                                 "API error 500: line one  line two www"));
}

// A connection that drops before any byte of the answer is worth a second try, while a time-out is
// not: repeating it would double the caller's wait.
TEST_F(CloudTranscriptionClientTest, ADroppedConnectionIsSentOnceMore) {
    int attempts = 0;
    server.fallback([&](const RecordedRequest&) {
        // Counts the calls, so the first request is cut off at byte 0 and the second gets the
        // whole answer.
        return ++attempts == 1 ? ScriptedResponse{.body = R"({"text":"hi"})", .dropAfterBytes = 0}
                               : ScriptedResponse{.body = R"({"text":"hi"})"};
    });
    EXPECT_EQ(transcribe(CloudTranscriptionVendor::groq, "m", std::nullopt, recording), "hi");
    EXPECT_EQ(server.requests().size(), 2u);

    server.clearRequests();
    server.fallback([&](const RecordedRequest&) {
        // The 5 s delay is well beyond the fixture's 2 s time-out, so this answer cannot arrive in
        // time.
        return ScriptedResponse{.body = R"({"text":"late"})", .delay = 5s};
    });
    const auto error = errorOf<URLError>(
        [&] { transcribe(CloudTranscriptionVendor::groq, "m", std::nullopt, recording); });
    EXPECT_EQ(error.code(), URLError::timedOut);
    EXPECT_EQ(server.requests().size(), 1u);
}

// Covers a successful call and a refused one whose answer repeats the key, as the key could reach
// the log from the request or from the service's text.
TEST_F(CloudTranscriptionClientTest, NoLogLineHoldsTheKey) {
    // Set before the calls, so that private values appear in the lines and the search for the key
    // is not satisfied by hidden ones.
    ScopedPrivateLogging reveal(true);
    LogCapture capture(LogCapture::Output::silenced);
    EXPECT_EQ(transcribe(CloudTranscriptionVendor::elevenlabs, "scribe_v2_realtime", std::nullopt,
                         recording),
              " Hello world. ");
    server.fallback([&](const RecordedRequest&) {
        return ScriptedResponse{.status = 401, .body = "bad key " + kKey};
    });
    EXPECT_THROW(transcribe(CloudTranscriptionVendor::openai, "m", std::nullopt, recording),
                 CloudTranscriptionError);
    // The log names the model that is sent, scribe_v2, and not the realtime one passed in.
    EXPECT_TRUE(capture.contains(LogLevel::info, "CloudTranscription",
                                 "Starting elevenlabs transcription, model=scribe_v2, fileSize=" +
                                     std::to_string(kAudio.size()) + " bytes"));
    // 14 counts the spaces at both ends of " Hello world. ", as the text is not trimmed.
    EXPECT_TRUE(capture.contains("Success: elevenlabs returned 14 chars in "));
    EXPECT_TRUE(capture.contains(LogLevel::error, "CloudTranscription",
                                 "API error 401: bad key <redacted>"));
    EXPECT_TRUE(
        capture.contains(LogLevel::error, "CloudTranscription", "ERROR: openai failed after "));
    for (const auto& line : capture.lines())
        EXPECT_EQ(line.find(kKey), std::string::npos) << line;
}

TEST(CloudTranscriptionClientRecordTest, TestValueIsUnimplemented) {
    EXPECT_EQ(CloudTranscriptionClient::key, "cloudTranscription");
    // Must exist before the call, to collect the issue it reports. The unimplemented client
    // reports and returns without throwing, so the made-up path is no obstacle.
    IssueCapture issues;
    CloudTranscriptionClient::testValue().transcribe("/a.wav", CloudTranscriptionVendor::openai,
                                                     "k", "m", std::nullopt, {});
    EXPECT_EQ(issues.messages(),
              std::vector<std::string>{"Unimplemented: 'CloudTranscriptionClient.transcribe'"});
}

}  // namespace
}  // namespace dictova
