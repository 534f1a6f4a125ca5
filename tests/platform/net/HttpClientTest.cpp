/*
 * Runs the HTTP client over real sockets against scripted servers on the loopback interface. Each
 * test builds its own server, gives it routes where it needs them, makes static get, post or
 * download calls, and then checks the result, the requests the server recorded or the file left on
 * disk. Three kinds of outcome are kept apart: an HTTP status, even an error one, is a returned
 * result, a failed transfer throws URLError with a code, and a file that cannot be written throws
 * std::system_error. Downloads that fail or are stopped must also leave no file behind.
 */
#include "platform/net/HttpClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/records/DownloadErrorMessage.h"
#include "support/LoopbackHttpServer.h"
#include "support/TemporaryFolder.h"

namespace dictova::net {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackHttpServer;
using testing::RecordedRequest;
using testing::ScriptedResponse;
using testing::TemporaryFolder;

// Runs `body`, which must throw URLError, and gives its code.
template <class F>
int urlErrorCode(F&& body) {
    try {
        body();
    } catch (const URLError& error) {
        return error.code();
    }
    // Reached only when the body returned normally. Exceptions of other types are not caught here
    // and fail the test by themselves.
    ADD_FAILURE() << "no URLError was thrown";
    return 0;
}

// Repeats the alphabet, so bytes(28) ends in "zab". Unlike a constant filler, such a text reveals
// pieces that arrive shifted or in the wrong order.
std::string bytes(std::size_t count) {
    std::string text(count, '\0');
    for (std::size_t i = 0; i < count; ++i) {
        text[i] = static_cast<char>('a' + i % 26);
    }
    return text;
}

TEST(HttpClient, GetReturnsStatusHeadersAndBodyAndSendsTheCallersHeaders) {
    LoopbackHttpServer server;
    // The route is given without a query although the request below has one, so the server matches
    // on the path alone and records the query for the check at the end.
    server.route("GET", "/v1/models",
                 ScriptedResponse{.body = R"({"ok":true})",
                                  .contentType = "application/json",
                                  .headers = {{"X-Request-Id", "abc"}}});

    const auto response = HttpClient::get(server.baseURL() + "/v1/models?limit=2",
                                          {.headers = {{"Authorization", "Bearer k"}}});

    EXPECT_EQ(response.status, 200);
    EXPECT_TRUE(response.isSuccess());
    EXPECT_EQ(response.body, R"({"ok":true})");
    // Sent as "X-Request-Id" and asked for in lower case: the lookup ignores case, as HTTP header
    // names do.
    EXPECT_EQ(response.header("x-request-id"), "abc");
    EXPECT_EQ(response.header("content-type"), "application/json");
    const auto requests = server.requests();
    // Must stop the test on failure, because the next lines index the first request.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer k");
    EXPECT_EQ(requests[0].queryValue("limit"), "2");
}

TEST(HttpClient, PostSendsTheBodyAndAnyStatusIsAResult) {
    LoopbackHttpServer server;
    for (int status : {201, 400, 401, 404, 429, 500, 503}) {
        SCOPED_TRACE(status);
        // The server lives through the whole loop, so without this the count of one request would
        // hold only for the first status.
        server.clearRequests();
        // The status is captured by value, since the handler stays registered with the server
        // after the loop variable is gone.
        server.route("POST", "/v1/chat", [status](const RecordedRequest& request) {
            return ScriptedResponse{.status = status, .body = "echo:" + request.body};
        });
        const std::string body(100'000, 'x');  // larger than one socket write
        const auto response = HttpClient::post(
            server.baseURL() + "/v1/chat", body,
            {.headers = {{"Content-Type", "application/json"}, {"xi-api-key", "k"}}});
        EXPECT_EQ(response.status, status);
        // Of an error answer only the start is read.
        const std::string echo = "echo:" + body;
        // The echo is 100,005 bytes long. Status 201 returns it whole, while the statuses from 400
        // up return the first 4,096 bytes and set bodyCut.
        EXPECT_EQ(response.body, status < 300 ? echo : echo.substr(0, 4096));
        EXPECT_EQ(response.bodyCut, status >= 300);
        ASSERT_EQ(server.requests().size(), 1u);
        EXPECT_EQ(server.requests()[0].header("content-type"), "application/json");
        EXPECT_EQ(server.requests()[0].header("xi-api-key"), "k");
    }
}

TEST(HttpClient, RedirectsAreFollowedAndCallerHeadersStayWithTheirOrigin) {
    LoopbackHttpServer origin;
    // A second server on another port is another origin, even though both run on the same host.
    LoopbackHttpServer other;
    origin.route(
        "GET", "/same",
        ScriptedResponse{.status = 302, .body = "moved", .headers = {{"Location", "/final"}}});
    origin.route("GET", "/final", ScriptedResponse{.body = "here"});
    origin.route(
        "GET", "/away",
        ScriptedResponse{.status = 307, .headers = {{"Location", other.baseURL() + "/file"}}});
    other.route("GET", "/file", ScriptedResponse{.body = "there"});
    const HttpOptions options{.headers = {{"Authorization", "Bearer secret"}, {"Accept", "*/*"}}};

    auto same = HttpClient::get(origin.baseURL() + "/same", options);
    EXPECT_EQ(same.body, "here");
    // The response carries the address that finally answered, not the one that was asked for.
    EXPECT_EQ(same.url, origin.baseURL() + "/final");
    EXPECT_EQ(origin.requests().back().header("Authorization"), "Bearer secret");

    auto away = HttpClient::get(origin.baseURL() + "/away", options);
    EXPECT_EQ(away.body, "there");
    ASSERT_EQ(other.requests().size(), 1u);
    // The recorded request gives an empty string for a header that was not sent, so this proves
    // that the credential stayed with the first origin.
    EXPECT_EQ(other.requests()[0].header("Authorization"), "");
    EXPECT_EQ(other.requests()[0].header("Accept"), "*/*");
}

TEST(HttpClient, RefusesPlainTextToOtherMachinesAndEndlessRedirects) {
    LoopbackHttpServer server;
    // The target lies in a range reserved for documentation, where no server answers, so the
    // client has to refuse it by its address alone. Plain HTTP itself is accepted for loopback,
    // which the tests here rely on.
    server.route("GET", "/to-plain",
                 ScriptedResponse{.status = 301, .headers = {{"Location", "http://192.0.2.1/x"}}});
    server.route("GET", "/to-ftp",
                 ScriptedResponse{.status = 302, .headers = {{"Location", "ftp://127.0.0.1/x"}}});
    server.route("GET", "/loop",
                 ScriptedResponse{.status = 302, .headers = {{"Location", "/loop"}}});

    // The code tells where the refusal happened: an address the caller passed in gives
    // unsupportedURL, while a redirect to an unacceptable one gives secureConnectionFailed.
    EXPECT_EQ(urlErrorCode([] { HttpClient::get("http://192.0.2.1/models"); }),
              URLError::unsupportedURL);
    EXPECT_EQ(urlErrorCode([] { HttpClient::get("file:///etc/hostname"); }),
              URLError::unsupportedURL);
    EXPECT_EQ(urlErrorCode([&] { HttpClient::get(server.baseURL() + "/to-plain"); }),
              URLError::secureConnectionFailed);
    EXPECT_EQ(urlErrorCode([&] { HttpClient::get(server.baseURL() + "/to-ftp"); }),
              URLError::secureConnectionFailed);
    EXPECT_EQ(
        urlErrorCode([&] { HttpClient::get(server.baseURL() + "/loop", {.maxRedirects = 3}); }),
        URLError::httpTooManyRedirects);
    // The first request plus three followed redirects make four; the redirect in the fourth answer
    // exceeds the limit and is not followed.
    EXPECT_EQ(server.requestCount("/loop"), 4u);
}

TEST(HttpClient, HeaderValuesCannotSmuggleLines) {
    LoopbackHttpServer server;
    // The line break would end the Authorization header and start another one. The call must throw
    // before it sends anything, which the empty request list confirms.
    EXPECT_THROW(HttpClient::get(server.baseURL() + "/",
                                 {.headers = {{"Authorization", "Bearer k\r\nX-Evil: 1"}}}),
                 URLError);
    EXPECT_TRUE(server.requests().empty());
}

TEST(HttpClient, DownloadWritesTheFileAndReportsGrowingProgress) {
    LoopbackHttpServer server;
    const std::string payload = bytes(200'000);
    // 200,000 bytes in pieces of 16,384 make twelve full pieces and a rest of 3,392. The pause
    // between them spreads the arrival, so that progress is reported more than once.
    server.route("GET", "/model.bin",
                 ScriptedResponse{.body = payload, .chunkSize = 16'384, .chunkDelay = 2ms});
    TemporaryFolder folder;
    std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> seen;

    const auto result =
        HttpClient::download(server.baseURL() + "/model.bin", folder / "model.bin",
                             [&](std::uint64_t received, std::optional<std::uint64_t> expected) {
                                 seen.emplace_back(received, expected);
                             });

    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.bytesWritten, payload.size());
    EXPECT_EQ(testing::readFile(folder / "model.bin"), payload);
    // With fewer than two reports the loop below would compare nothing and pass without proof.
    ASSERT_GE(seen.size(), 2u);
    for (std::size_t i = 1; i < seen.size(); ++i) {
        // Strictly greater: a report that repeats the previous count is a failure too.
        EXPECT_GT(seen[i].first, seen[i - 1].first);
    }
    EXPECT_EQ(seen.back().first, payload.size());
    EXPECT_EQ(seen.back().second, payload.size());
}

// A server that sends more than the caller can use (or never stops) cannot fill memory: a
// success body beyond its bound fails the call, an error body is read only as far as its start.
TEST(HttpClient, AnswersAreReadOnlyAsFarAsTheirUseNeeds) {
    const std::string piece = bytes(64 * 1024);
    struct Case {
        const char* name;
        ScriptedResponse response;
        std::optional<std::size_t> body;  // its expected size, none when the call must fail
        bool cut;
    };
    // Piece is 65,536 bytes, which is also the bound for a success body. The doubled piece exceeds
    // it by its announced length, while the unannounced one has to be counted as it arrives and
    // may reach the bound exactly. Error bodies follow their own limit of 4,096 bytes, so 100
    // bytes come back uncut.
    const std::vector<Case> cases{
        {"endless success",
         {.body = piece, .chunkDelay = 1ms, .endless = true},
         std::nullopt,
         false},
        {"announced beyond the bound", {.body = piece + piece}, std::nullopt, false},
        {"exactly the bound", {.body = piece, .announceLength = false}, piece.size(), false},
        {"endless error",
         {.status = 500, .body = piece, .chunkDelay = 1ms, .endless = true},
         4096,
         true},
        {"short error", {.status = 503, .body = piece.substr(0, 100)}, 100, false},
    };
    LoopbackHttpServer server;
    HttpOptions options;
    options.maxBodySize = piece.size();
    // A client without the bounds would read the endless answers until this ends them.
    options.totalTimeout = 5s;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.route("GET", "/answer", c.response);
        if (!c.body) {
            // The exact code matters: an endless answer that was ended by the total timeout would
            // also throw URLError, but with another code.
            EXPECT_EQ(urlErrorCode([&] { HttpClient::get(server.baseURL() + "/answer", options); }),
                      URLError::dataLengthExceedsMaximum);
            continue;
        }
        const auto response = HttpClient::get(server.baseURL() + "/answer", options);
        EXPECT_EQ(response.status, c.response.status);
        EXPECT_EQ(response.body, piece.substr(0, *c.body));
        EXPECT_EQ(response.bodyCut, c.cut);
    }

    // The error answer of a download is held to the same bound; nothing is written.
    TemporaryFolder folder;
    server.route(
        "GET", "/model.bin",
        ScriptedResponse{.status = 500, .body = piece, .chunkDelay = 1ms, .endless = true});
    // The empty braces pass no progress callback, which download accepts.
    const auto result =
        HttpClient::download(server.baseURL() + "/model.bin", folder / "model.bin", {}, options);
    EXPECT_EQ(result.status, 500);
    EXPECT_EQ(result.errorBody, piece.substr(0, 4096));
    EXPECT_FALSE(std::filesystem::exists(folder / "model.bin"));
}

TEST(HttpClient, DownloadOfAnErrorAnswerWritesNoFile) {
    LoopbackHttpServer server;
    server.route("GET", "/missing.bin", ScriptedResponse{.status = 404, .body = "Entry not found"});
    TemporaryFolder folder;
    // Stays false to the end, because the text of an error answer must not be counted as progress
    // of the file.
    bool progressed = false;

    const auto result = HttpClient::download(
        server.baseURL() + "/missing.bin", folder / "missing.bin",
        [&](std::uint64_t, std::optional<std::uint64_t>) { progressed = true; });

    EXPECT_EQ(result.status, 404);
    EXPECT_EQ(result.errorBody, "Entry not found");
    EXPECT_FALSE(std::filesystem::exists(folder / "missing.bin"));
    EXPECT_FALSE(progressed);
}

// Every failure maps onto a code with a user-facing text, and a failed download
// leaves no partial file.
TEST(HttpClient, FailuresMapOntoTheDownloadTexts) {
    LoopbackHttpServer server;
    // The connection closes after 20,000 of 50,000 announced bytes, when part of the file may
    // already have been received.
    server.route(
        "GET", "/dropped",
        ScriptedResponse{.body = bytes(50'000), .chunkSize = 10'000, .dropAfterBytes = 20'000});
    server.route("GET", "/slow", ScriptedResponse{.body = "late", .delay = 4s});
    // The server is destroyed when the lambda returns, which leaves a port number where nothing
    // listens, so a connection to it is refused.
    const int closedPort = [] {
        LoopbackHttpServer gone;
        return gone.port();
    }();

    struct Case {
        std::string name;
        std::string url;
        int code;
        std::string text;
    };
    const Case cases[] = {
        {"dropped", server.baseURL() + "/dropped", URLError::networkConnectionLost,
         "Connection lost during download. Try again."},
        {"idle", server.baseURL() + "/slow", URLError::timedOut,
         "Download timed out. Try again when your connection is stable."},
        {"refused", "http://127.0.0.1:" + std::to_string(closedPort) + "/x",
         URLError::notConnectedToInternet,
         "No internet connection. Check your network and try again."},
    };
    TemporaryFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto target = folder / c.name;
        try {
            // One second without data is the limit here, well below the four seconds the slow
            // route waits before it answers.
            HttpClient::download(c.url, target, {}, {.idleTimeout = 1s});
            ADD_FAILURE() << "the download succeeded";
        } catch (const URLError& error) {
            EXPECT_EQ(error.code(), c.code);
            EXPECT_EQ(downloadErrorMessage(error), c.text);
        }
        // The case name doubles as the file name, so each case checks a target of its own.
        EXPECT_FALSE(std::filesystem::exists(target));
    }
}

TEST(HttpClient, AFileThatCannotBeWrittenIsASystemError) {
    LoopbackHttpServer server;
    server.route("GET", "/file", ScriptedResponse{.body = "data"});
    TemporaryFolder folder;
    try {
        // The parent folder does not exist and download does not create it. The error from opening
        // the file reaches the caller with its errno value instead of being turned into a
        // URLError.
        HttpClient::download(server.baseURL() + "/file", folder / "no-such-folder" / "file");
        ADD_FAILURE() << "the download succeeded";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().value(), ENOENT);
    }
}

// A stop request ends a transfer wherever it waits: for the first byte of an
// answer, or between pieces of a long body.
TEST(HttpClient, StopEndsATransferPromptlyAndLeavesNoFile) {
    LoopbackHttpServer server;
    // Both routes far outlast the waits below: this one is silent for 20 seconds, and the next
    // sends 1,000 pieces 50 ms apart, about 50 seconds. A transfer that ignored the stop request
    // could not end in time by chance.
    server.route("GET", "/waiting", ScriptedResponse{.body = "late", .delay = 20s});
    server.route(
        "GET", "/trickle",
        ScriptedResponse{.body = bytes(1'000'000), .chunkSize = 1'000, .chunkDelay = 50ms});
    TemporaryFolder folder;

    for (std::string path : {"/waiting", "/trickle"}) {
        SCOPED_TRACE(path);
        std::stop_source stop;
        std::promise<void> started;
        auto startedFuture = started.get_future();
        // Progress is reported many times, but a promise can be fulfilled only once; a second
        // set_value would throw inside the callback.
        std::once_flag once;
        const auto target = folder / path.substr(1);
        // The download blocks, so it runs on a thread of its own while this one asks it to stop.
        // The captured references remain valid even if an assertion leaves early: the future from
        // std::async is destroyed before the variables declared above it, and its destructor waits
        // for the thread.
        auto transfer = std::async(std::launch::async, [&] {
            return urlErrorCode([&] {
                HttpClient::download(
                    server.baseURL() + path, target,
                    [&](std::uint64_t, std::optional<std::uint64_t>) {
                        std::call_once(once, [&] { started.set_value(); });
                    },
                    {}, stop.get_token());
            });
        });
        // The stop must come while the transfer is under way. The trickling body shows this by its
        // first progress report; the waiting route has sent nothing to report, so the server's
        // record of the request is the sign there.
        if (path == "/trickle") {
            ASSERT_EQ(startedFuture.wait_for(10s), std::future_status::ready);
        } else {
            while (server.requestCount(path) == 0) {
                std::this_thread::sleep_for(10ms);
            }
        }
        const auto asked = std::chrono::steady_clock::now();
        stop.request_stop();
        // Waits with a limit before get() is called, since get() alone would block for as long as
        // the transfer runs.
        ASSERT_EQ(transfer.wait_for(5s), std::future_status::ready);
        EXPECT_LT(std::chrono::steady_clock::now() - asked, 5s);
        EXPECT_EQ(transfer.get(), URLError::cancelled);
        EXPECT_FALSE(std::filesystem::exists(target));
    }
    // Already stopped: nothing is sent.
    server.clearRequests();
    // A separate source whose stop is requested before the call, so the client has to look at the
    // token before it connects and not only while it waits.
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_EQ(urlErrorCode(
                  [&] { HttpClient::get(server.baseURL() + "/waiting", {}, stopped.get_token()); }),
              URLError::cancelled);
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace dictova::net
