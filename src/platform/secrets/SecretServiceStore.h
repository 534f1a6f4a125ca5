// Items of the desktop's keyring over the Secret Service (GNOME Keyring, KWallet, KeePassXC),
// through libsecret. Each item is found by two attributes, "service" (fixed per store) and
// "account". Only the Secret Service is ever asked: when none runs, every call fails, and no
// value is ever written anywhere else.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dictova::secrets {

// A failed call: the GError code and message that libsecret or D-Bus gave. `unreachable` when
// no Secret Service answered at all (none runs, or it does not respond), as opposed to one that
// answered with a failure.
struct SecretServiceError {
    int code = 0;
    std::string message;
    bool unreachable = false;
};

// Whether `bytes` are UTF-8 text: well-formed, and without NUL bytes.
bool isUtf8Text(std::string_view bytes);

class SecretServiceStore {
  public:
    explicit SecretServiceStore(std::string service);

    struct Lookup {
        std::optional<std::string> bytes;  // the item's secret; none when nothing matched
        std::optional<SecretServiceError> error;
    };

    // How long a Secret Service may take to answer that it is there before it counts as
    // unreachable; a desktop keyring answers within milliseconds, a stopped or hung one never.
    static constexpr int answerTimeoutMs = 3000;

    // Reads the secret of the account's item. A locked collection is unlocked the way the
    // desktop does it (its own prompt); nothing matched is not an error.
    Lookup lookup(const std::string& account) const;
    // Stores `bytes` as a new item in the default collection, labelled with the account.
    std::optional<SecretServiceError> store(const std::string& account,
                                            const std::string& bytes) const;
    // Deletes every item of the account; nothing matched is success.
    std::optional<SecretServiceError> clear(const std::string& account) const;
    // Whether an item of the account exists. Neither reads a secret nor unlocks anything, so
    // it never prompts; false when the keyring cannot be asked.
    bool contains(const std::string& account) const;

  private:
    std::string service_;
};

}  // namespace dictova::secrets
