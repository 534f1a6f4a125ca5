// Where a downloaded single-file build (an AppImage) runs from, and the move into
// ~/Applications offered when it runs from Downloads, the Desktop or a removable volume.
// Nothing is offered to a program that is not an AppImage: a package manager placed it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace dictova::InstallLocation {

struct Places {
    std::string home;
    std::string downloads;  // the user's download folder (XDG), usually ~/Downloads
    std::string desktop;    // the user's desktop folder (XDG), usually ~/Desktop
};

// Whether to offer the move for the AppImage at `appImage` (none: not an AppImage). Plain,
// case-sensitive prefix comparisons, in this order: a system prefix (/usr/, /opt/) or
// ~/Applications/ never; a refusal before never; a removable volume (/media/, /run/media/),
// the download folder or the desktop folder yes; anything else no.
bool shouldOfferMove(const std::optional<std::string>& appImage, const Places& places,
                     bool declinedBefore);

struct AlertTexts {
    std::string message;
    std::string informative;
    std::string confirm;
    std::string decline;  // empty for the one-button failure alert ("OK")
};

// The offer and the failure alert in the interface language: "zh-Hant", "ja" and "ko" have
// their own texts, every other value English.
AlertTexts offerTexts(const std::string& uiLanguage);
AlertTexts failureTexts(const std::string& uiLanguage);

// ~/Applications/Dictova.AppImage.
std::filesystem::path targetPath(const std::string& home);

// Copies the AppImage to `target` (executable), replacing an older copy, which goes to the
// trash when the desktop has one. The copy is written beside the target and renamed into
// place, so a failed copy never leaves half a program there. Throws
// std::filesystem::filesystem_error.
void copyIntoPlace(const std::filesystem::path& appImage, const std::filesystem::path& target);

// The desktop's sound for a finished task, played after a successful move: "complete" of the
// sound theme `theme`, of the themes it inherits, then of the "freedesktop" theme every other
// one falls back to, in sounds/<theme>/stereo/ (or the theme's own stereo folders) under the
// first of the XDG data folders `dataFolders` that has it, as .oga, .ogg or .wav. None when no
// theme has it; the caller then plays a sound of its own.
std::optional<std::filesystem::path> completionSound(
    const std::vector<std::filesystem::path>& dataFolders, const std::string& theme);

}  // namespace dictova::InstallLocation
