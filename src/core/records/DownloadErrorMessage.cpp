/*
 * Turns a failed download into one text for the user. An exception is first reduced to an
 * ErrorInfo, and the text is then chosen from its domain and code, so both overloads agree on the
 * same failure.
 */
#include "core/records/DownloadErrorMessage.h"

#include <cerrno>

#include "core/common/InterfaceText.h"

namespace dictova {

std::string downloadErrorMessage(const std::exception& error, const Localizer& localize) {
    return downloadErrorMessage(ErrorInfo::from(error), localize);
}

std::string downloadErrorMessage(const ErrorInfo& error, const Localizer& localize) {
    // An empty Localizer, the default argument, has to be tested for, because calling an empty
    // std::function throws std::bad_function_call.
    auto text = [&](std::string_view english) {
        return localize ? localize(english) : std::string(english);
    };
    if (error.domain == ErrorInfo::urlDomain) {
        switch (error.code) {
            case URLError::notConnectedToInternet:
                return text(
                    interfaceText("No internet connection. Check your network and try again."));
            case URLError::networkConnectionLost:
                return text(interfaceText("Connection lost during download. Try again."));
            case URLError::timedOut:
                return text(
                    interfaceText("Download timed out. Try again when your connection is stable."));
            case URLError::cancelled:
                return text(interfaceText("Download was cancelled."));
            default:
                break;
        }
    } else if (error.domain == ErrorInfo::posixDomain && error.code == ENOSPC) {
        return text(interfaceText("Not enough disk space. Free up storage and try again."));
    }
    // Reached by other domains and by URL codes that leave the switch through default, such as
    // badURL (-1000). This text does not pass through the localizer.
    return error.description;
}

}  // namespace dictova
