#include "app/live/ai_enhance/PerformRequest.h"

#include <algorithm>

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

// The longest prefix of at most `limit` bytes that does not end inside a UTF-8 sequence.
std::size_t utf8PrefixLength(std::string_view text, std::size_t limit) {
    const std::size_t length = std::min(limit, text.size());
    // The last sequence that starts inside the prefix: step back over its continuation bytes.
    std::size_t lead = length;
    while (lead > 0 && length - lead < 4 &&
           (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80)
        --lead;
    if (lead == 0)
        return length;
    const auto c = static_cast<unsigned char>(text[lead - 1]);
    const std::size_t sequence = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return length - (lead - 1) < sequence ? lead - 1 : length;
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

std::string boundedVendorText(std::string text) {
    if (text.size() > maxVendorTextSize)
        throw URLError(URLError::dataLengthExceedsMaximum,
                       "The service's text is longer than any dictation can be.");
    return text;
}

std::string errorBodyMessage(const std::string& body, const std::string& apiKey, bool cut) {
    std::string message = body;
    if (cut) {
        // The body ends where reading stopped, perhaps inside a character or inside a key.
        message.resize(utf8PrefixLength(message, message.size()));
        for (std::size_t length = std::min(apiKey.size(), message.size()); length > 0; --length) {
            if (std::string_view(message).ends_with(std::string_view(apiKey).substr(0, length))) {
                message.resize(message.size() - length);
                message += "<redacted>";
                break;
            }
        }
    }
    if (!apiKey.empty()) {
        constexpr std::string_view blank = "<redacted>";
        for (auto at = message.find(apiKey); at != std::string::npos;
             at = message.find(apiKey, at + blank.size()))
            message.replace(at, apiKey.size(), blank);
    }
    // Checked after the blanking: a key that is no whole characters could split one.
    if (!isValidUtf8(message))
        return "Unknown error";
    // One line: line breaks and other control characters (C1 too: U+0085 ends a line) become
    // spaces. The text is UTF-8 by now, so C2 80..C2 9F are exactly the C1 characters.
    std::string line;
    line.reserve(message.size());
    for (std::size_t i = 0; i < message.size(); ++i) {
        const auto c = static_cast<unsigned char>(message[i]);
        const bool c1 = c == 0xC2 && i + 1 < message.size() &&
                        static_cast<unsigned char>(message[i + 1]) <= 0x9F;
        if (c1)
            ++i;
        line += c < 0x20 || c == 0x7F || c1 ? ' ' : message[i];
    }
    message = std::move(line);
    if (message.size() > maxErrorMessageSize) {
        message.resize(
            utf8PrefixLength(message, maxErrorMessageSize - std::string_view("…").size()));
        message += "…";
    }
    return message;
}

}  // namespace dictova
