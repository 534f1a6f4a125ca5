#include "app/live/ai_enhance/PerformRequest.h"

#include "core/records/DownloadErrorMessage.h"

namespace dictova {
namespace {

bool isValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const int length = c < 0x80                   ? 1
                           : (c >= 0xC2 && c <= 0xDF) ? 2
                           : (c >= 0xE0 && c <= 0xEF) ? 3
                           : (c >= 0xF0 && c <= 0xF4) ? 4
                                                      : 0;
        if (length == 0 || i + static_cast<std::size_t>(length) > text.size())
            return false;
        for (int k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0xC0) != 0x80)
                return false;
        }
        i += static_cast<std::size_t>(length);
    }
    return true;
}

}  // namespace

net::HttpResponse performRequest(std::string_view url, const std::string& body,
                                 const net::HttpOptions& options, std::stop_token stop) {
    try {
        return net::HttpClient::post(url, body, options, stop);
    } catch (const URLError& error) {
        if (error.code() != URLError::networkConnectionLost)
            throw;
    }
    return net::HttpClient::post(url, body, options, stop);
}

std::string errorBodyMessage(const std::string& body, const std::string& apiKey) {
    if (!isValidUtf8(body))
        return "Unknown error";
    std::string message = body;
    if (!apiKey.empty()) {
        constexpr std::string_view blank = "<redacted>";
        for (auto at = message.find(apiKey); at != std::string::npos;
             at = message.find(apiKey, at + blank.size()))
            message.replace(at, apiKey.size(), blank);
    }
    return message;
}

}  // namespace dictova
