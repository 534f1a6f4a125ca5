/*
 * Builds the query part of an address from name and value pairs, escaping both sides so that only
 * the separators added here act as separators.
 */
#include "core/net/QueryString.h"

namespace dictova::QueryString {

std::string percentEncode(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // A signed char would make a negative index into `hex`. UTF-8 is escaped byte by byte: "é"
        // becomes "%C3%A9".
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                                byte == '_' || byte == '~';
        if (unreserved) {
            out += c;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 15];
        }
    }
    return out;
}

std::string build(const Items& items) {
    std::string out;
    for (const auto& [name, value] : items) {
        // Each pair adds at least "=", so `out` is empty only before the first.
        if (!out.empty()) {
            out += '&';
        }
        out += percentEncode(name);
        out += '=';
        out += percentEncode(value);
    }
    return out;
}

}  // namespace dictova::QueryString
