/*
 * Pairs each failure code with its message in named factories over a private constructor, so
 * callers cannot mix them.
 */
#pragma once

#include <string>

#include "core/values/DomainError.h"

namespace dictova {

// The Parakeet client's own failures, domain "Parakeet".
class ParakeetError : public DomainError {
  public:
    static constexpr const char* domainName = "Parakeet";
    enum class Code { notInitialized = -1, unsupportedVariant = -4 };

    static ParakeetError notInitialized() {
        return {Code::notInitialized, "Parakeet not initialized"};
    }
    static ParakeetError unsupportedVariant(const std::string& modelName) {
        return {Code::unsupportedVariant, "Unsupported Parakeet variant: " + modelName};
    }

    // The base class keeps the code as a plain int, so -4 comes back as unsupportedVariant by a
    // cast that checks nothing.
    Code errorCode() const noexcept { return static_cast<Code>(code()); }

  private:
    ParakeetError(Code code, const std::string& message)
        : DomainError(domainName, static_cast<int>(code), message) {}
};

}  // namespace dictova
