#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "arch/DependencyKeys.h"
#include "arch/Operation.h"
#include "core/common/InterfaceText.h"

namespace dictova {

// The keyring could not be asked (none answers, or it answered with a failure): the key may
// well be stored. what() is the text the user reads, with the keyring's own error after it.
class KeychainError : public std::runtime_error {
  public:
    static constexpr std::string_view unreachableMessage =
        interfaceText("The keyring could not be reached");
    static constexpr std::string_view unreadableMessage =
        interfaceText("The keyring could not be read");

    KeychainError(bool unreachable, const std::string& serviceError)
        : std::runtime_error(std::string(unreachable ? unreachableMessage : unreadableMessage) +
                             (serviceError.empty() ? "" : ": " + serviceError)),
          unreachable_(unreachable) {}

    bool unreachable() const { return unreachable_; }
    // The short text for the overlay, without the keyring's error.
    std::string_view summary() const {
        return unreachable_ ? unreachableMessage : unreadableMessage;
    }

  private:
    bool unreachable_;
};

// The user's cloud API keys, one keyring item per account ("dictova_openai_key", ...), kept
// out of every file we write. Each operation blocks its caller until the keyring answered and
// reports a failure only through its result; operations of one client run one at a time.
struct KeychainClient {
    static constexpr std::string_view key = DependencyKeys::keychain;

    // The stored value, or none when no item is stored. Throws KeychainError when the keyring
    // cannot be reached or read: a key that is there but cannot be had is not a missing key.
    Operation<std::optional<std::string>(const std::string& account)> get{"KeychainClient.get"};
    // Replaces the account's value; true when it was stored.
    Operation<bool(const std::string& account, const std::string& value)> set{"KeychainClient.set",
                                                                              false};
    // True when no item is left for the account. (`delete` is taken by the language.)
    Operation<bool(const std::string& account)> delete_{"KeychainClient.delete", false};
    // True when an item exists; never reads the value or unlocks the keyring.
    Operation<bool(const std::string& account)> exists{"KeychainClient.exists", false};

    // The desktop's keyring over the Secret Service.
    static KeychainClient liveValue();
    // Every operation unimplemented: a test that needs the keyring says how it answers.
    static KeychainClient testValue() { return {}; }
};

}  // namespace dictova
