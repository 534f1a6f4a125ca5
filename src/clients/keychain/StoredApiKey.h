// Whether an API key is set, the one rule every part of the program asks.
#pragma once

#include <optional>
#include <string>

#include "clients/keychain/KeychainClient.h"

namespace dictova {

// The key stored for `account`, or none. An empty item (a save of nothing by another tool, a
// keyring entry cleared by hand) is no key: a dictation would only fail with it at the upload.
inline std::optional<std::string> storedApiKey(const KeychainClient& keychain,
                                               const std::string& account) {
    auto key = keychain.get(account);
    if (!key || key->empty()) {
        return std::nullopt;
    }
    return key;
}

}  // namespace dictova
