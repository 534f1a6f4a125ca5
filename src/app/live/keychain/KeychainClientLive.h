#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "clients/keychain/KeychainClient.h"
#include "core/log/DictovaLog.h"
#include "platform/secrets/SecretServiceStore.h"

namespace dictova {

// The keychain on the desktop's Secret Service. Items carry the attributes "service" (always
// `service`) and "account", the account as label, and the value's UTF-8 bytes as secret.
// Operations run one at a time, so a `set`'s delete and store never interleave with another
// call; the value never reaches a log line.
class KeychainClientLive {
  public:
    static constexpr std::string_view service = DictovaCoreConstants::bundleIdentifier;

    KeychainClientLive();

    std::optional<std::string> get(const std::string& account);
    bool set(const std::string& account, const std::string& value);
    bool delete_(const std::string& account);
    bool exists(const std::string& account);

    // A record whose operations share one live keychain.
    static KeychainClient client();

  private:
    bool deleteLocked(const std::string& account);

    std::mutex mutex_;
    secrets::SecretServiceStore store_;
};

}  // namespace dictova
