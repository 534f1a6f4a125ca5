#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/records/Outcome.h"

namespace dictova {

// A failed network transfer. The codes are the URL-loading error codes the download texts
// are keyed on; the network layer maps its own failures onto them.
class URLError : public std::runtime_error {
  public:
    static constexpr int notConnectedToInternet = -1009;
    static constexpr int networkConnectionLost = -1005;
    static constexpr int timedOut = -1001;
    static constexpr int cancelled = -999;
    // Failures without a text of their own: the error's description is shown.
    static constexpr int unknown = -1;
    static constexpr int badURL = -1000;
    static constexpr int unsupportedURL = -1002;
    static constexpr int httpTooManyRedirects = -1007;
    static constexpr int badServerResponse = -1011;
    static constexpr int secureConnectionFailed = -1200;
    // An answer larger than its use can need.
    static constexpr int dataLengthExceedsMaximum = -1103;

    URLError(int code, const std::string& description)
        : std::runtime_error(description), code_(code) {}

    int code() const { return code_; }

  private:
    int code_;
};

// Looks a user-facing English text up in the interface's string table; the default keeps the
// English text.
using Localizer = std::function<std::string(std::string_view english)>;

// The user-facing text for an error thrown by a speech-model download: fixed texts for the
// usual network failures and a full disk, else the error's own description.
std::string downloadErrorMessage(const std::exception& error, const Localizer& localize = {});
// The same for an error an effect has already turned into data.
std::string downloadErrorMessage(const ErrorInfo& error, const Localizer& localize = {});

}  // namespace dictova
