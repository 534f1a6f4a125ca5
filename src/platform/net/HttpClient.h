// Blocking HTTP transfers over libcurl, for the clients' worker threads.
//
//     auto listing = HttpClient::get(base + "/api/models/x/y/tree/main", {}, stop);
//     if (listing.status != 200) { ... }
//
//     HttpClient::download(url, folder / "model.bin.part",
//                          [&](std::uint64_t got, std::optional<std::uint64_t> total) { ... },
//                          {}, stop);
//
// Rules every call follows:
// - https with the peer's certificate and host name checked; plain http only to a
//   loopback address (the test servers), see VendorEndpoints::isAllowedURL.
// - Redirects are followed (at most `maxRedirects`) only to addresses that pass the
//   same rule, and never from https down to http. Caller headers travel only to the
//   origin they were meant for: a redirect to another origin drops them.
// - A request_stop() on the token ends the transfer at once (the transfer loop is
//   woken), and the call throws URLError::cancelled.
// - Failures are thrown as URLError with the codes downloadErrorMessage knows where
//   one fits (no connection, connection lost, timed out, cancelled); a file that
//   cannot be written throws std::system_error with the errno (ENOSPC and so on).
// - A response with any HTTP status is a result, not an error: callers decide.
// - An answer is read only as far as its use can need: a 2xx body kept in memory up to
//   `maxBodySize` (beyond that the call throws URLError dataLengthExceedsMaximum, at the first
//   sign of it), the body of any other status up to `maxErrorBodySize`, after which the
//   transfer ends and the status comes back with the body's start. A server that never stops
//   sending cannot fill memory.
// - URLs and headers never appear in error texts or logs: they may carry keys.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dictova::net {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// The first value of a header, its name compared without regard to case.
std::optional<std::string> headerValue(const HttpHeaders& headers, std::string_view name);

struct HttpOptions {
    HttpHeaders headers{};
    // No byte in either direction for this long ends the transfer with timedOut;
    // also the limit for connecting.
    std::chrono::milliseconds idleTimeout{std::chrono::seconds(60)};
    // The whole transfer, when set.
    std::optional<std::chrono::milliseconds> totalTimeout{};
    int maxRedirects = 10;
    // The largest 2xx body kept in memory (downloads to a file are not bounded here).
    std::size_t maxBodySize = 16 * 1024 * 1024;
    // How much of a non-2xx body is read: enough for the vendor's error text.
    std::size_t maxErrorBodySize = 4 * 1024;
};

struct HttpResponse {
    long status = 0;
    HttpHeaders headers;  // of the final response
    std::string body;
    std::string url;  // the final address, after redirects
    // The body is only the start of what the server sent (an error body of maxErrorBodySize).
    bool bodyCut = false;

    bool isSuccess() const { return status >= 200 && status < 300; }
    std::optional<std::string> header(std::string_view name) const {
        return headerValue(headers, name);
    }
};

struct HttpDownloadResult {
    long status = 0;
    HttpHeaders headers;
    std::uint64_t bytesWritten = 0;  // bytes in the destination file (0 unless 2xx)
    std::string errorBody;           // the start (maxErrorBodySize) of a non-2xx answer's body
    std::string url;

    bool isSuccess() const { return status >= 200 && status < 300; }
};

// Called from the calling thread while bytes of a 2xx body arrive: bytes so far,
// and the size the server announced (none when it did not).
using HttpProgress =
    std::function<void(std::uint64_t received, std::optional<std::uint64_t> expected)>;

class HttpClient {
  public:
    static HttpResponse get(std::string_view url, const HttpOptions& options = {},
                            std::stop_token stop = {});
    static HttpResponse post(std::string_view url, std::string body,
                             const HttpOptions& options = {}, std::stop_token stop = {});
    // Any method ("PUT", "DELETE", "HEAD", ...); an empty body sends none.
    static HttpResponse send(std::string_view method, std::string_view url, std::string body,
                             const HttpOptions& options = {}, std::stop_token stop = {});

    // Streams a 2xx body into `destination` (created or truncated). A non-2xx
    // answer writes no file and comes back with its status and errorBody. When the
    // call throws (network failure, cancellation, write error) the partial file is
    // removed.
    static HttpDownloadResult download(std::string_view url,
                                       const std::filesystem::path& destination,
                                       const HttpProgress& progress = {},
                                       const HttpOptions& options = {}, std::stop_token stop = {});
};

}  // namespace dictova::net
