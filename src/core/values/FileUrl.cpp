#include "core/values/FileUrl.h"

#include "core/values/Hex.h"

namespace dictova {

namespace {

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '/';
}

}  // namespace

std::string fileURLString(const std::filesystem::path& absolutePath) {
    std::string out;
    appendFileURL(out, absolutePath);
    return out;
}

void appendFileURL(std::string& out, const std::filesystem::path& absolutePath) {
    // Trailing slashes are dropped here as the reader drops them, so what is written reads
    // back as the very text it came from ("/a/" and "/a//" are both "/a").
    std::string_view text = absolutePath.native();
    while (text.size() > 1 && text.back() == '/')
        text.remove_suffix(1);
    out.append("file://");
    // Runs of bytes that stand as they are go in at once.
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (isUnreserved(c))
            continue;
        out.append(text.substr(plain, i - plain));
        out.push_back('%');
        out.push_back(detail::upperHexDigits[c >> 4]);
        out.push_back(detail::upperHexDigits[c & 0x0F]);
        plain = i + 1;
    }
    out.append(text.substr(plain));
}

std::optional<std::filesystem::path> pathFromFileURL(std::string_view url) {
    constexpr std::string_view scheme = "file://";
    if (url.size() < scheme.size())
        return std::nullopt;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i])
            return std::nullopt;
    }
    url.remove_prefix(scheme.size());
    if (url.starts_with("localhost/"))
        url.remove_prefix(std::string_view("localhost").size());
    if (!url.starts_with('/'))
        return std::nullopt;

    std::string path;
    path.reserve(url.size());
    for (std::size_t i = 0; i < url.size(); ++i) {
        if (url[i] == '\0')
            return std::nullopt;  // no file name holds a NUL, however it is written
        if (url[i] != '%') {
            path.push_back(url[i]);
            continue;
        }
        if (i + 2 >= url.size())
            return std::nullopt;
        const int hi = detail::hexDigitValue(url[i + 1]);
        const int lo = detail::hexDigitValue(url[i + 2]);
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0))
            return std::nullopt;
        path.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    // A directory URL ends in "/"; the path itself does not need it. Every trailing slash
    // goes, so "file:///a//" and the "file:///a" written back from it read the same.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return std::filesystem::path(path);
}

}  // namespace dictova
