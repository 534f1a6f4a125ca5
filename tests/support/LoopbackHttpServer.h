// An HTTP server on 127.0.0.1 for one test, standing in for a vendor API or the
// model hub. Routes are scripted per test; every request is recorded.
//
//     LoopbackHttpServer server;
//     server.route("GET", "/api/models/a/b/tree/main", {.body = R"([...])"});
//     server.route("GET", "/a/b/resolve/main/model.bin",
//                  {.body = bytes, .chunkSize = 1024, .chunkDelay = 50ms});
//     server.route("POST", "/v1/audio/transcriptions", [](const RecordedRequest& r) {
//         return ScriptedResponse{.status = 401, .body = "bad key"};
//     });
//     setenv("DICTOVA_MODEL_HUB_BASE_URL", server.baseURL().c_str(), 1);
//     ...
//     EXPECT_EQ(server.requests().size(), 2);
//
// A path without a route answers 404. The server stops when the object goes,
// waking any answer that is still sleeping.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dictova::testing {

// One part of a multipart/form-data request, which the server takes apart (the request's
// body is then empty).
struct RecordedFormPart {
    std::string name;
    std::string filename;
    std::string contentType;
    std::string content;
};

struct RecordedRequest {
    std::string method;
    std::string path;    // decoded, without the query
    std::string target;  // as sent: path and query, still percent-encoded
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::pair<std::string, std::string>> query;  // decoded parameters
    std::string body;
    std::vector<RecordedFormPart> formParts;

    // The first header of that name (compared without case), or "" when absent.
    std::string header(std::string_view name) const;
    std::optional<std::string> queryValue(std::string_view name) const;
};

struct ScriptedResponse {
    int status = 200;
    std::string body{};
    std::string contentType = "application/octet-stream";
    std::vector<std::pair<std::string, std::string>> headers{};
    // Waits this long before answering at all (headers included).
    std::chrono::milliseconds delay{0};
    // Sends the body in pieces of chunkSize bytes with chunkDelay between them, so a
    // transfer takes a while and shows progress. 0 sends the body at once.
    std::size_t chunkSize = 0;
    std::chrono::milliseconds chunkDelay{0};
    // Announces the whole body's length, sends this many bytes, then closes the
    // connection: a transfer that breaks off half-way.
    std::optional<std::size_t> dropAfterBytes{};
    // False sends the body with chunked transfer encoding: no length is announced.
    bool announceLength = true;
    // Sends the body over and over, chunked, chunkDelay apart, until the client hangs up or the
    // server stops: a server whose answer never ends.
    bool endless = false;
};

using RouteHandler = std::function<ScriptedResponse(const RecordedRequest&)>;

class LoopbackHttpServer {
  public:
    LoopbackHttpServer();
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    // "http://127.0.0.1:<port>", no trailing "/".
    std::string baseURL() const;
    int port() const;

    // Exact method and decoded path (no query). A later route for the same pair replaces
    // the earlier one.
    void route(std::string method, std::string path, ScriptedResponse response);
    void route(std::string method, std::string path, RouteHandler handler);
    // The n-th request gets inTurn[n], and the last answer every request after it.
    void routeInTurn(std::string method, std::string path, std::vector<ScriptedResponse> inTurn);
    // Answers every request no route takes (default: 404 with an empty body).
    void fallback(RouteHandler handler);

    std::vector<RecordedRequest> requests() const;
    std::size_t requestCount(std::string_view path) const;
    void clearRequests();

  private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace dictova::testing
