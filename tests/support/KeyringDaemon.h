// A private gnome-keyring-daemon on a private SessionBus, for one test. Its home (keyring files,
// runtime folder, configuration) is a temporary folder of its own, so the user's keyring is never
// read or written; its "login" collection is created with a known password, unlocked, and is
// the default collection. In-process code reaches it through the bus (`bus.exportAddress()`);
// programs through `environment()`.
//
// The daemon cannot prompt (no prompter runs on the private bus): anything that needs the user
// to unlock a locked collection fails instead of waiting.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/ChildProcess.h"
#include "support/SessionBus.h"
#include "support/TemporaryFolder.h"

namespace dictova::testing {

class KeyringDaemon {
  public:
    static constexpr std::string_view password = "dictova-test-keyring";
    static constexpr std::string_view defaultCollection =
        "/org/freedesktop/secrets/collection/login";

    explicit KeyringDaemon(const SessionBus& bus);
    ~KeyringDaemon();
    KeyringDaemon(const KeyringDaemon&) = delete;
    KeyringDaemon& operator=(const KeyringDaemon&) = delete;

    // True once the daemon serves org.freedesktop.secrets with its default collection unlocked.
    bool started() const { return started_; }
    // The daemon's HOME; its keyring files are under home()/.local/share/keyrings.
    const std::filesystem::path& home() const { return home_; }
    // The bus address, HOME, the XDG folders and the runtime folder of this keyring.
    std::map<std::string, std::optional<std::string>> environment() const;

    // secret-tool against this keyring ("search", "--all", "service", "com.dictova.macos").
    CommandResult secretTool(const std::vector<std::string>& arguments) const;
    // The items whose attributes match, as secret-tool finds them; one map per item with its
    // "label", its "secret" and an "attribute.<name>" entry per attribute. Needs the collection
    // unlocked.
    std::vector<std::map<std::string, std::string>> search(
        const std::map<std::string, std::string>& attributes) const;
    // Stores an item the way another program would; false when secret-tool fails.
    bool store(const std::string& label, const std::string& secret,
               const std::map<std::string, std::string>& attributes) const;

    // Ends the daemon and starts it again on the same keyring files (as a desktop restarts a
    // crashed one); whether it serves the unlocked collection again.
    bool restart();
    // Stops the daemon where it is (SIGSTOP) or lets it go on again (SIGCONT): a keyring that
    // still holds its name on the bus but answers nothing, as a hung or stopped one does.
    // Returns once every thread of the daemon has stopped (or none is stopped any more), so
    // the next question meets the state asked for; false when that did not come.
    bool freeze(bool frozen) const;

    // Locks the default collection (no prompt needed) / tells whether it is locked.
    bool lock() const;
    std::optional<bool> isLocked() const;

  private:
    bool start();
    CommandResult call(const std::vector<std::string>& arguments) const;

    const SessionBus& bus_;
    TemporaryFolder folder_;
    std::filesystem::path home_;
    std::filesystem::path runtime_;
    std::unique_ptr<ChildProcess> daemon_;
    bool started_ = false;
};

}  // namespace dictova::testing
