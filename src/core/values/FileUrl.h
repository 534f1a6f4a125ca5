#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace dictova {

// Absolute "file://" URLs, the form our documents store file locations in.
// Every byte outside the unreserved set and "/" is percent-encoded, so a path
// with spaces or non-ASCII names round-trips exactly. Trailing slashes are left
// out, as pathFromFileURL leaves them out.
std::string fileURLString(const std::filesystem::path& absolutePath);
// Appends fileURLString(absolutePath) to `out`.
void appendFileURL(std::string& out, const std::filesystem::path& absolutePath);

// The path of an absolute file URL ("file:///a/b", "file://localhost/a/b"),
// or nothing when the text is not one (another scheme, a relative path, a bad
// escape, or a NUL, escaped or not).
std::optional<std::filesystem::path> pathFromFileURL(std::string_view url);

}  // namespace dictova
