#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "arch/DependencyKeys.h"
#include "arch/Operation.h"

namespace dictova {

// The user's cloud API keys, one keyring item per account ("dictova_openai_key", ...), kept
// out of every file we write. Each operation blocks its caller until the keyring answered and
// reports a failure only through its result; operations of one client run one at a time.
struct KeychainClient {
    static constexpr std::string_view key = DependencyKeys::keychain;

    // The stored value, or none (also when the keyring cannot be read).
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
