// A vendor's error answer as it is shown in the overlay and logged: the API key, a NUL, the
// body, and, after a second NUL, anything to mark the body as cut where reading stopped.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "app/live/ai_enhance/PerformRequest.h"

namespace {

bool isValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        }
        i += length;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace dictova;
    const auto [key, rest] =
        fuzz::splitAtNul(std::string_view(reinterpret_cast<const char*>(data), size));
    const auto [body, cutMark] = fuzz::splitAtNul(rest);
    const std::string message =
        errorBodyMessage(std::string(body), std::string(key), !cutMark.empty());

    fuzz::require(message.size() <= maxErrorMessageSize, "no longer than the shown length");
    fuzz::require(isValidUtf8(message), "UTF-8 for the overlay");
    for (std::size_t i = 0; i < message.size(); ++i) {
        const auto c = static_cast<unsigned char>(message[i]);
        fuzz::require(c >= 0x20 && c != 0x7F, "one line: no C0 control character or DEL");
        fuzz::require(!(c == 0xC2 && i + 1 < message.size() &&
                        static_cast<unsigned char>(message[i + 1]) <= 0x9F),
                      "one line: no C1 control character");
    }
    // A key as vendors issue them (printable ASCII without blanks, here also without the
    // letters of "<redacted>" itself) never shows.
    bool keyLike = key.size() >= 8 && key.find_first_of("<>redact") == std::string_view::npos;
    for (const char c : key) {
        keyLike = keyLike && c > 0x20 && c < 0x7F;
    }
    if (keyLike) {
        fuzz::require(message.find(key) == std::string::npos, "the key never shows");
    }
    return 0;
}
