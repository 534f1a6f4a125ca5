#pragma once

#include <stop_token>
#include <string>
#include <string_view>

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

}  // namespace dictova
