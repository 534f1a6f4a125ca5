#pragma once

#include <string>

#include "core/values/DomainError.h"

namespace dictova {

// The Qwen3 client's own failures, domain "Qwen3".
class Qwen3Error : public DomainError {
  public:
    static constexpr const char* domainName = "Qwen3";
    enum class Code {
        notInitialized = -1,
        notAvailable = -3,
        unsupportedVariant = -4,
        engineUnavailable = -5,
    };

    static Qwen3Error notInitialized() { return {Code::notInitialized, "Qwen3 not initialized"}; }
    static Qwen3Error notAvailable() { return {Code::notAvailable, "Qwen3 not available"}; }
    static Qwen3Error unsupportedVariant(const std::string& modelName) {
        return {Code::unsupportedVariant, "Unsupported Qwen3 variant: " + modelName};
    }
    // The engine is missing or cannot start on this machine; the text is the one users of
    // earlier versions know.
    static Qwen3Error engineUnavailable() {
        return {Code::engineUnavailable, "Qwen3 requires macOS 15 or newer"};
    }

    Code errorCode() const noexcept { return static_cast<Code>(code()); }

  private:
    Qwen3Error(Code code, const std::string& message)
        : DomainError(domainName, static_cast<int>(code), message) {}
};

}  // namespace dictova
