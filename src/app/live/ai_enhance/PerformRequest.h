#pragma once

#include <chrono>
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

// The vendor's answer text of a failed request: the body when it is UTF-8, else
// "Unknown error". An API key the vendor echoes back is blanked out, so it never reaches the
// overlay or a log line.
std::string errorBodyMessage(const std::string& body, const std::string& apiKey);

// One vendor call: a POST with `headers`, `timeout` bounding each pause and the whole
// request. A failed status is logged on `log` with the vendor's text (see errorBodyMessage)
// and thrown as the client's own error, `apiError(status, text)`; else the answer's body.
template <class ApiError>
std::string postToVendor(std::string_view url, const std::string& body, net::HttpHeaders headers,
                         std::chrono::milliseconds timeout, const std::string& apiKey,
                         const Logger& log, std::stop_token stop, const ApiError& apiError) {
    net::HttpOptions options;
    options.headers = std::move(headers);
    options.idleTimeout = timeout;
    options.totalTimeout = timeout;
    auto response = performRequest(url, body, options, std::move(stop));
    if (!response.isSuccess()) {
        const std::string message = errorBodyMessage(response.body, apiKey);
        log.error("API error %ld: %{private}s", response.status, message.substr(0, 500));
        throw apiError(response.status, message);
    }
    return std::move(response.body);
}

}  // namespace dictova
