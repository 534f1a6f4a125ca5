#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace dictova {

// A failure named by a domain ("Parakeet", "Qwen3", "TranscriptionClient") and a code, as
// the on-device speech engines report their own failures. what() is the text a person sees.
class DomainError : public std::runtime_error {
  public:
    DomainError(std::string domain, int code, const std::string& message)
        : std::runtime_error(message), domain_(std::move(domain)), code_(code) {}

    const std::string& domain() const noexcept { return domain_; }
    int code() const noexcept { return code_; }

  private:
    std::string domain_;
    int code_;
};

}  // namespace dictova
