#pragma once

#include <stdexcept>
#include <string_view>

namespace dictova {

// The system speech client's own failures. what() is the text shown to the user.
class SystemASRError : public std::runtime_error {
  public:
    enum class Code {
        unavailable,
        noLocaleSelected,
        localeNotSupported,
        noCompatibleAudioFormat,
        audioConversionFailed,
        noActiveSession,
        assetEvicted,
    };

    explicit SystemASRError(Code code);

    Code code() const noexcept { return code_; }
    static std::string_view description(Code code);

    friend bool operator==(const SystemASRError& a, const SystemASRError& b) {
        return a.code_ == b.code_;
    }

  private:
    Code code_;
};

}  // namespace dictova
