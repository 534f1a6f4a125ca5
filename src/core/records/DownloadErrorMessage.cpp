#include "core/records/DownloadErrorMessage.h"

#include <cerrno>
#include <system_error>

namespace dictova {

std::string downloadErrorMessage(const std::exception& error, const Localizer& localize) {
    auto text = [&](std::string_view english) {
        return localize ? localize(english) : std::string(english);
    };
    if (const auto* urlError = dynamic_cast<const URLError*>(&error)) {
        switch (urlError->code()) {
            case URLError::notConnectedToInternet:
                return text("No internet connection. Check your network and try again.");
            case URLError::networkConnectionLost:
                return text("Connection lost during download. Try again.");
            case URLError::timedOut:
                return text("Download timed out. Try again when your connection is stable.");
            case URLError::cancelled:
                return text("Download was cancelled.");
            default:
                break;
        }
    } else if (const auto* systemError = dynamic_cast<const std::system_error*>(&error)) {
        const auto& category = systemError->code().category();
        const bool posix =
            category == std::generic_category() || category == std::system_category();
        if (posix && systemError->code().value() == ENOSPC) {
            return text("Not enough disk space. Free up storage and try again.");
        }
    }
    return error.what();
}

}  // namespace dictova
