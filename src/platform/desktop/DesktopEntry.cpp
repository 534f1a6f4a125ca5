/*
 * Turns the text of a desktop file into a DesktopEntry and the path of one into its id.
 * parseDesktopEntry goes through the text line by line, takes keys from the leading [Desktop
 * Entry] group and passes over keys it does not know. Whether there is an entry, and whether it is
 * shown, is settled only after the last line, because the keys may come in any order.
 */
#include "platform/desktop/DesktopEntry.h"

namespace dictova::desktop {

namespace {

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    // A carriage return is cut from the end only, so files with CRLF line ends read like the
    // others.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// The escapes of string values: \s \n \t \r \\.
std::string unescape(std::string_view value) {
    std::string text;
    text.reserve(value.size());
    for (std::size_t k = 0; k < value.size(); ++k) {
        // A backslash that ends the value has nothing to escape and is kept.
        if (value[k] != '\\' || k + 1 == value.size()) {
            text += value[k];
            continue;
        }
        switch (value[++k]) {
            case 's':
                text += ' ';
                break;
            case 'n':
                text += '\n';
                break;
            case 't':
                text += '\t';
                break;
            case 'r':
                text += '\r';
                break;
            case '\\':
                text += '\\';
                break;
            default:
                // An unknown escape stays as written, both characters: \q remains \q.
                text += '\\';
                text += value[k];
        }
    }
    return text;
}

// The match is exact, so "True" and "1" count as false.
bool isTrue(std::string_view value) {
    return value == "true";
}

}  // namespace

std::optional<DesktopEntry> parseDesktopEntry(std::string_view text, std::string id) {
    DesktopEntry entry;
    entry.id = std::move(id);
    bool inGroup = false;
    // Set by any group heading, not just [Desktop Entry]. A file that opens with another group
    // therefore never has its keys read and gives no entry.
    bool sawGroup = false;
    bool hasName = false;
    std::string type;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = trim(text.substr(0, end));
        // A last line without a line break takes all that is left, and the emptied text ends the
        // loop.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            // Only the first group may be [Desktop Entry]; later groups are actions.
            inGroup = line == "[Desktop Entry]" && !sawGroup;
            sawGroup = true;
            continue;
        }
        if (!inGroup) {
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        const std::string_view key = trim(line.substr(0, equals));
        const std::string_view value = trim(line.substr(equals + 1));
        if (key == "Name") {
            entry.name = unescape(value);
            // If Name is repeated the last one counts, even an empty one. Translated keys such as
            // Name[de] are different keys and do not come here.
            hasName = !entry.name.empty();
        } else if (key == "Icon") {
            entry.icon = unescape(value);
        } else if (key == "StartupWMClass") {
            entry.startupWMClass = unescape(value);
        } else if (key == "Type") {
            type = value;
        } else if ((key == "NoDisplay" || key == "Hidden") && isTrue(value)) {
            // This goes one way: a later NoDisplay=false does not undo an earlier Hidden=true.
            entry.shown = false;
        }
    }
    if (!hasName) {
        // A nameless Hidden entry still deletes an entry of the same id further down.
        return sawGroup && !entry.shown ? std::optional(entry) : std::nullopt;
    }
    if (type != "Application") {
        // A missing Type leaves the string empty and hides the entry too.
        entry.shown = false;
    }
    return entry;
}

std::string desktopFileId(const std::filesystem::path& applicationsFolder,
                          const std::filesystem::path& file) {
    // Works on the text of the two paths alone, without reading the disk. The size test below
    // keeps the subtraction from wrapping round on names shorter than the suffix.
    std::string relative = file.lexically_relative(applicationsFolder).generic_string();
    constexpr std::string_view suffix = ".desktop";
    if (relative.size() >= suffix.size() &&
        relative.compare(relative.size() - suffix.size(), suffix.size(), suffix) == 0) {
        relative.resize(relative.size() - suffix.size());
    }
    for (auto& c : relative) {
        if (c == '/') {
            c = '-';
        }
    }
    return relative;
}

}  // namespace dictova::desktop
