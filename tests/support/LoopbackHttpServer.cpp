/*
 * Answers HTTP requests on a loopback port from scripted routes and records each one. Every method
 * registered with httplib leads to State::handle, which records the request, picks a handler by
 * method and path, and turns the handler's ScriptedResponse into one of four ways of sending a
 * body. One mutex guards routes, fallback, records and the stop flag, since httplib calls handle
 * on its own threads while the test calls the public methods. Sleeps inside an answer go through
 * pause, so the destructor can cut them short before it joins the listening thread.
 */
#include "support/LoopbackHttpServer.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace dictova::testing {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // The size check comes first because std::equal with three iterators reads as many characters
    // of b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for negative values, which a plain char can hold, hence the
               // casts.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

std::string RecordedRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (equalsIgnoringCase(key, name)) {
            return value;
        }
    }
    return {};
}

// Compares names exactly, unlike header(); a parameter present without a value gives an empty
// string, an absent one nullopt.
std::optional<std::string> RecordedRequest::queryValue(std::string_view name) const {
    for (const auto& [key, value] : query) {
        if (key == name) {
            return value;
        }
    }
    return std::nullopt;
}

struct LoopbackHttpServer::State {
    httplib::Server server;
    std::thread thread;
    int port = 0;

    mutable std::mutex mutex;
    std::condition_variable stopping;
    // Guarded by mutex and never set back to false.
    bool stopped = false;
    // Keyed by method, then decoded path.
    std::map<std::pair<std::string, std::string>, RouteHandler> routes;
    RouteHandler fallback;
    std::vector<RecordedRequest> requests;

    // Sleeps, but wakes when the server is going away; false then.
    bool pause(std::chrono::milliseconds duration) {
        std::unique_lock lock(mutex);
        // wait_for returns the predicate's value, so a stop ends the wait early. With a duration
        // of zero this is just a check of the stop flag.
        return !stopping.wait_for(lock, duration, [&] { return stopped; });
    }

    void handle(const httplib::Request& request, httplib::Response& response) {
        RecordedRequest recorded;
        recorded.method = request.method;
        recorded.path = request.path;
        recorded.target = request.target;
        for (const auto& [name, value] : request.headers) {
            recorded.headers.emplace_back(name, value);
        }
        for (const auto& [name, value] : request.params) {
            recorded.query.emplace_back(name, value);
        }
        recorded.body = request.body;
        for (const auto& [name, part] : request.files) {
            recorded.formParts.push_back({name, part.filename, part.content_type, part.content});
        }

        // The handler is copied out and run without the lock, so it may call back into the server,
        // and replacing its route meanwhile does not disturb it.
        RouteHandler handler;
        {
            std::lock_guard lock(mutex);
            // Recorded before any answer goes out, so a client that has its answer finds its
            // request in requests().
            requests.push_back(recorded);
            if (auto found = routes.find({recorded.method, recorded.path}); found != routes.end()) {
                handler = found->second;
            } else {
                handler = fallback;
            }
        }
        // An empty std::function means neither a route nor a fallback was set.
        ScriptedResponse scripted =
            handler ? handler(recorded) : ScriptedResponse{.status = 404, .body = {}};
        if (scripted.delay.count() > 0 && !pause(scripted.delay)) {
            return;
        }
        response.status = scripted.status;
        for (const auto& [name, value] : scripted.headers) {
            response.set_header(name, value);
        }
        if (scripted.endless) {
            // httplib calls the providers after handle has returned, so they share ownership of
            // the body instead of referring to the local response.
            auto body = std::make_shared<std::string>(std::move(scripted.body));
            const auto delay = scripted.chunkDelay;
            response.set_chunked_content_provider(
                scripted.contentType, [this, body, delay](std::size_t, httplib::DataSink& sink) {
                    // pause is called even without a delay because it is what notices the stop. An
                    // empty body ends the transfer at once, as it could never make progress.
                    return !body->empty() && pause(delay) && sink.write(body->data(), body->size());
                });
            return;
        }
        if (!scripted.announceLength) {
            auto body = std::make_shared<std::string>(std::move(scripted.body));
            // Without a chunk size the whole body is one piece; the minimum of 1 keeps the piece
            // size above zero for an empty body.
            const std::size_t chunk = scripted.chunkSize == 0
                                          ? std::max<std::size_t>(body->size(), 1)
                                          : scripted.chunkSize;
            const auto delay = scripted.chunkDelay;
            response.set_chunked_content_provider(
                scripted.contentType,
                [this, body, chunk, delay](std::size_t offset, httplib::DataSink& sink) {
                    // With no announced length, only done() tells httplib to send the final chunk.
                    if (offset >= body->size()) {
                        sink.done();
                        return true;
                    }
                    // The first piece goes out without waiting; the delay lies between pieces
                    // only.
                    if (offset > 0 && delay.count() > 0 && !pause(delay)) {
                        return false;
                    }
                    return sink.write(body->data() + offset,
                                      std::min(chunk, body->size() - offset));
                });
            return;
        }
        if (!scripted.dropAfterBytes && scripted.chunkSize == 0) {
            response.set_content(scripted.body, scripted.contentType);
            return;
        }
        // The full size is announced, but no more than limit bytes are sent. With a body of 10,
        // dropAfterBytes 7 and chunkSize 3, the pieces are 3, 3 and 1 bytes, and the call at
        // offset 7 breaks the transfer off. Without dropAfterBytes the limit is the body size, so
        // the transfer completes.
        auto body = std::make_shared<std::string>(std::move(scripted.body));
        const std::size_t limit =
            std::min(body->size(), scripted.dropAfterBytes.value_or(body->size()));
        const std::size_t chunk = scripted.chunkSize == 0 ? body->size() : scripted.chunkSize;
        const auto delay = scripted.chunkDelay;
        response.set_content_provider(
            body->size(), scripted.contentType,
            [this, body, limit, chunk, delay](std::size_t offset, std::size_t,
                                              httplib::DataSink& sink) {
                if (offset >= limit) {
                    return false;  // closes the connection before the announced end
                }
                if (offset > 0 && delay.count() > 0 && !pause(delay)) {
                    return false;
                }
                const std::size_t length = std::min(chunk, limit - offset);
                return sink.write(body->data() + offset, length);
            });
    }
};

LoopbackHttpServer::LoopbackHttpServer() : state_(std::make_shared<State>()) {
    // The handlers and the thread hold a plain pointer; it stays valid because the destructor
    // joins the thread before state_ is released.
    auto* state = state_.get();
    auto handler = [state](const httplib::Request& request, httplib::Response& response) {
        state->handle(request, response);
    };
    // Each pattern matches every path, which leaves the choice of route to handle().
    state->server.Get(".*", handler);
    state->server.Post(".*", handler);
    state->server.Put(".*", handler);
    state->server.Patch(".*", handler);
    state->server.Delete(".*", handler);
    state->server.Options(".*", handler);
    state->port = state->server.bind_to_any_port("127.0.0.1");
    if (state->port <= 0) {
        throw std::runtime_error("LoopbackHttpServer: cannot bind a port on 127.0.0.1");
    }
    // The socket listens from here on; connections wait in its backlog until the
    // loop below picks them up.
    state->thread = std::thread([state] { state->server.listen_after_bind(); });
    // stop() does nothing before the loop runs, so a server dropped at once would never
    // be joined: wait for the loop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The deadline keeps a loop that never starts from hanging the test here.
    while (!state->server.is_running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

LoopbackHttpServer::~LoopbackHttpServer() {
    {
        // Set under the mutex so that a pause between checking the flag and going to sleep cannot
        // miss the notification.
        std::lock_guard lock(state_->mutex);
        state_->stopped = true;
    }
    // The sleeping answers must wake first, as the join below waits for the listening loop to
    // finish.
    state_->stopping.notify_all();
    state_->server.stop();
    if (state_->thread.joinable()) {
        state_->thread.join();
    }
}

std::string LoopbackHttpServer::baseURL() const {
    return "http://127.0.0.1:" + std::to_string(state_->port);
}

int LoopbackHttpServer::port() const {
    return state_->port;
}

void LoopbackHttpServer::route(std::string method, std::string path, ScriptedResponse response) {
    route(std::move(method), std::move(path),
          [response = std::move(response)](const RecordedRequest&) { return response; });
}

void LoopbackHttpServer::route(std::string method, std::string path, RouteHandler handler) {
    std::lock_guard lock(state_->mutex);
    state_->routes[{std::move(method), std::move(path)}] = std::move(handler);
}

void LoopbackHttpServer::routeInTurn(std::string method, std::string path,
                                     std::vector<ScriptedResponse> inTurn) {
    // Copies of a RouteHandler share this counter; handle() copies the handler for each request,
    // so a counter held by value would start again at 0 every time.
    auto served = std::make_shared<std::atomic<std::size_t>>(0);
    route(std::move(method), std::move(path),
          [inTurn = std::move(inTurn), served](const RecordedRequest&) {
              // The counter keeps growing while the index stops at the last entry: with two
              // responses, requests 0, 1, 2 and 3 get entries 0, 1, 1 and 1. inTurn needs at least
              // one entry, or at() throws.
              return inTurn.at(std::min((*served)++, inTurn.size() - 1));
          });
}

void LoopbackHttpServer::fallback(RouteHandler handler) {
    std::lock_guard lock(state_->mutex);
    state_->fallback = std::move(handler);
}

// Returns a copy, so the caller can go through it while new requests arrive.
std::vector<RecordedRequest> LoopbackHttpServer::requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

std::size_t LoopbackHttpServer::requestCount(std::string_view path) const {
    std::lock_guard lock(state_->mutex);
    // Counts every method on that decoded path, whether or not a route took the request.
    return static_cast<std::size_t>(
        std::count_if(state_->requests.begin(), state_->requests.end(),
                      [&](const RecordedRequest& request) { return request.path == path; }));
}

void LoopbackHttpServer::clearRequests() {
    std::lock_guard lock(state_->mutex);
    state_->requests.clear();
}

}  // namespace dictova::testing
