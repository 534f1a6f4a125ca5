#include "ui/common/LinuxWording.h"

#include <utility>

namespace dictova {

namespace {

// Whole phrases first, where a word-for-word change would read badly; then the single
// names. Case-sensitive: identifiers such as "showDockIcon" never reach the interface.
constexpr std::pair<std::string_view, std::string_view> replacements[] = {
    {"Show in Finder", "Show in File Manager"},
    {"Show Dock Icon", "Show in Taskbar"},
    {"Dock icon", "taskbar entry"},
    {"Keychain Access", "Keyring Access"},
    {"in macOS Keychain", "in the system keyring"},
    {"in Keychain", "in the keyring"},
    {"Apple Speech Recognition", "System speech recogniser"},
    {"Apple Speech", "System speech recogniser"},
    {"Apple Dictation", "System dictation"},
    {"System Settings", "system settings"},
    {"Keychain", "keyring"},
    {"Finder", "file manager"},
    {"Dock", "taskbar"},
};

}  // namespace

std::optional<std::string> linuxWording(std::string_view english) {
    std::string text(english);
    bool changed = false;
    for (const auto& [from, to] : replacements) {
        std::size_t at = 0;
        while ((at = text.find(from, at)) != std::string::npos) {
            text.replace(at, from.size(), to);
            at += to.size();
            changed = true;
        }
    }
    if (!changed) {
        return std::nullopt;
    }
    // A sentence that now starts with a lower-case component name starts with a capital.
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z' && english.size() > 0 &&
        english[0] >= 'A' && english[0] <= 'Z') {
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    }
    return text;
}

}  // namespace dictova
