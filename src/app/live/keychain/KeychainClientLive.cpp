/*
 * Reads, writes and deletes secrets by account name and turns the store's errors into the client's
 * results. The public operations take the mutex before they touch the store. A failed lookup
 * throws, whereas set and delete_ report failure as false.
 */
#include "app/live/keychain/KeychainClientLive.h"

#include <memory>

namespace dictova {

KeychainClientLive::KeychainClientLive() : store_(std::string(service)) {}

std::optional<std::string> KeychainClientLive::get(const std::string& account) {
    std::lock_guard lock(mutex_);
    auto lookup = store_.lookup(account);
    // Failure and absence must stay apart: the throw keeps a caller from taking a stored value for
    // a missing one when the service cannot be reached.
    if (lookup.error) {
        DictovaLog::aiEnhance().error("Keychain get failed for %{private}s: OSStatus %d (%{public}s)",
                                      account, lookup.error->code, lookup.error->message);
        throw KeychainError(lookup.error->unreachable, lookup.error->message);
    }
    if (!lookup.bytes) {
        return std::nullopt;
    }
    // Bytes that are not UTF-8 text count as absent to the caller, but the item stays in the
    // store.
    if (!secrets::isUtf8Text(*lookup.bytes)) {
        DictovaLog::aiEnhance().error("Keychain get failed for %{private}s: OSStatus %d", account,
                                      0);
        return std::nullopt;
    }
    // A member is not moved on return by itself; without std::move the secret would be copied.
    return std::move(lookup.bytes);
}

bool KeychainClientLive::set(const std::string& account, const std::string& value) {
    std::lock_guard lock(mutex_);
    // The delete comes before the check, so a set that returns false, even for invalid text, can
    // leave the account without its former value. A failed delete does not stop the store.
    deleteLocked(account);
    if (!secrets::isUtf8Text(value)) {
        return false;
    }
    if (const auto error = store_.store(account, value)) {
        DictovaLog::aiEnhance().error("Keychain set failed for %{private}s: OSStatus %d", account,
                                      error->code);
        return false;
    }
    return true;
}

bool KeychainClientLive::delete_(const std::string& account) {
    std::lock_guard lock(mutex_);
    return deleteLocked(account);
}

// Expects mutex_ to be held: set calls this under its own lock, and a std::mutex cannot be locked
// twice by one thread.
bool KeychainClientLive::deleteLocked(const std::string& account) {
    if (const auto error = store_.clear(account)) {
        DictovaLog::aiEnhance().error("Keychain delete failed for %{private}s: OSStatus %d",
                                      account, error->code);
        return false;
    }
    return true;
}

bool KeychainClientLive::exists(const std::string& account) {
    std::lock_guard lock(mutex_);
    return store_.contains(account);
}

KeychainClient KeychainClientLive::client() {
    auto live = std::make_shared<KeychainClientLive>();
    KeychainClient client;
    client.get = [live](const std::string& account) { return live->get(account); };
    client.set = [live](const std::string& account, const std::string& value) {
        return live->set(account, value);
    };
    client.delete_ = [live](const std::string& account) { return live->delete_(account); };
    client.exists = [live](const std::string& account) { return live->exists(account); };
    return client;
}

KeychainClient KeychainClient::liveValue() {
    return KeychainClientLive::client();
}

}  // namespace dictova
