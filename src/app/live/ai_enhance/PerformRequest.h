#pragma once

#include <chrono>
#include <cstddef>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/log/Logger.h"
#include "platform/net/HttpClient.h"

namespace dictova {

// One POST of the cloud chat and upload clients. A connection that was made and then dropped
// (URLError networkConnectionLost) is sent once more at once, and that attempt's result or
// error is the answer; every other failure (a time-out, a refused connection) is thrown at
// once.
net::HttpResponse performRequest(std::string_view url, const std::string& body,
                                 const net::HttpOptions& options, std::stop_token stop);

// The largest answer a vendor call takes: a transcript or an enhanced text with the JSON
// around it is a few kilobytes, a long dictation's some hundred.
inline constexpr std::size_t maxVendorAnswerSize = 4 * 1024 * 1024;
// The longest text a vendor's answer may hand on. The text rules run over it on the main
// thread (the Chinese conversion alone takes about a second a megabyte), while the longest
// recording the upload takes (25 MB, some 13 minutes of speech) says some 20 KB.
inline constexpr std::size_t maxVendorTextSize = 256 * 1024;
// The most of a vendor's error text shown and logged.
inline constexpr std::size_t maxErrorMessageSize = 500;

// The vendor's answer text of a failed request, as one line of at most maxErrorMessageSize
// bytes: the body when it is UTF-8 (a sequence cut at the end of a `cut` body aside), else
// "Unknown error". An API key the vendor echoes back is blanked out, so it never reaches the
// overlay or a log line; so is the start of a key at the end of a `cut` body.
std::string errorBodyMessage(const std::string& body, const std::string& apiKey, bool cut = false);

// `text`, unless it is longer than maxVendorTextSize: then URLError dataLengthExceedsMaximum.
std::string boundedVendorText(std::string text);

// One vendor call: a POST with `headers`, `timeout` bounding each pause and the whole
// request, an answer of at most maxVendorAnswerSize. A failed status is logged on `log` with
// the vendor's text (see errorBodyMessage) and thrown as the client's own error,
// `apiError(status, text)`; else the answer's body.
template <class ApiError>
std::string postToVendor(std::string_view url, const std::string& body, net::HttpHeaders headers,
                         std::chrono::milliseconds timeout, const std::string& apiKey,
                         const Logger& log, std::stop_token stop, const ApiError& apiError) {
    net::HttpOptions options;
    options.headers = std::move(headers);
    options.idleTimeout = timeout;
    options.totalTimeout = timeout;
    options.maxBodySize = maxVendorAnswerSize;
    auto response = performRequest(url, body, options, std::move(stop));
    if (!response.isSuccess()) {
        const std::string message = errorBodyMessage(response.body, apiKey, response.bodyCut);
        log.error("API error %ld: %{private}s", response.status, message);
        throw apiError(response.status, message);
    }
    return std::move(response.body);
}

}  // namespace dictova
