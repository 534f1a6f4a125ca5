#include "support/KeyringDaemon.h"

#include <sstream>
#include <thread>

namespace dictova::testing {

namespace {

std::string dbusSendReply(const CommandResult& result) {
    return result.exitStatus == 0 ? result.output : std::string();
}

}  // namespace

KeyringDaemon::KeyringDaemon(const SessionBus& bus)
    : bus_(bus), home_(folder_ / "home"), runtime_(folder_ / "run") {
    std::filesystem::create_directories(home_);
    std::filesystem::create_directories(runtime_);
    std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
    started_ = start();
}

bool KeyringDaemon::restart() {
    daemon_.reset();
    started_ = start();
    return started_;
}

bool KeyringDaemon::start() {
    if (bus_.address().empty()) {
        return false;
    }
    auto environment = this->environment();
    // Nothing may lead the daemon to a keyring daemon that already runs for the user.
    environment["GNOME_KEYRING_CONTROL"] = std::nullopt;
    environment["SSH_AUTH_SOCK"] = std::nullopt;
    environment["KEYRING_PASSWORD"] = std::string(password);
    // --unlock reads the login password from standard input up to its end; the login
    // collection is created with it on first start. An empty password would store the
    // keyring unencrypted, and the daemon then makes no login collection at all.
    daemon_ = std::make_unique<ChildProcess>(ChildProcess::Options{
        .arguments = {"sh", "-c",
                      "printf %s \"$KEYRING_PASSWORD\" | exec gnome-keyring-daemon --unlock "
                      "--components=secrets --foreground"},
        .environment = environment,
        .outputFile = (folder_ / "daemon.out").string()});
    // The daemon takes its bus name before the login collection exists: ready means the
    // default alias leads to the unlocked login collection.
    return daemon_->waitUntil([this] {
        const auto alias =
            dbusSendReply(call({"/org/freedesktop/secrets",
                                "org.freedesktop.Secret.Service.ReadAlias", "string:default"}));
        return alias.find(defaultCollection) != std::string::npos && isLocked() == false;
    });
}

KeyringDaemon::~KeyringDaemon() = default;

std::map<std::string, std::optional<std::string>> KeyringDaemon::environment() const {
    auto environment = bus_.environment();
    environment["HOME"] = home_.string();
    environment["XDG_DATA_HOME"] = (home_ / ".local/share").string();
    environment["XDG_CONFIG_HOME"] = (home_ / ".config").string();
    environment["XDG_CACHE_HOME"] = (home_ / ".cache").string();
    environment["XDG_RUNTIME_DIR"] = runtime_.string();
    return environment;
}

CommandResult KeyringDaemon::call(const std::vector<std::string>& arguments) const {
    std::vector<std::string> command{"dbus-send", "--session", "--print-reply",
                                     "--reply-timeout=5000", "--dest=org.freedesktop.secrets"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return runCommand(command, environment(), std::chrono::seconds(10));
}

CommandResult KeyringDaemon::secretTool(const std::vector<std::string>& arguments) const {
    std::vector<std::string> command{"secret-tool"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return runCommand(command, environment(), std::chrono::seconds(20));
}

std::vector<std::map<std::string, std::string>> KeyringDaemon::search(
    const std::map<std::string, std::string>& attributes) const {
    std::vector<std::string> arguments{"search", "--all"};
    for (const auto& [name, value] : attributes) {
        arguments.push_back(name);
        arguments.push_back(value);
    }
    // Each item: "[/org/freedesktop/secrets/collection/login/1]", then "name = value" lines.
    std::vector<std::map<std::string, std::string>> items;
    std::istringstream output(secretTool(arguments).output);
    for (std::string line; std::getline(output, line);) {
        if (line.starts_with("[/")) {
            items.emplace_back();
            continue;
        }
        const auto separator = line.find(" = ");
        if (!items.empty() && separator != std::string::npos) {
            items.back()[line.substr(0, separator)] = line.substr(separator + 3);
        }
    }
    return items;
}

bool KeyringDaemon::store(const std::string& label, const std::string& secret,
                          const std::map<std::string, std::string>& attributes) const {
    // secret-tool reads the secret from standard input, which runCommand does not feed.
    std::vector<std::string> command{
        "sh",          "-c",    "printf %s \"$ITEM_SECRET\" | exec secret-tool \"$@\"",
        "secret-tool", "store", "--label=" + label};
    for (const auto& [name, value] : attributes) {
        command.push_back(name);
        command.push_back(value);
    }
    auto environment = this->environment();
    environment["ITEM_SECRET"] = secret;
    return runCommand(command, environment, std::chrono::seconds(20)).exitStatus == 0;
}

bool KeyringDaemon::freeze(bool frozen) const {
    // The daemon runs in a pipeline under the shell: the whole process group is signalled.
    return daemon_ && daemon_->started() && daemon_->freezeGroup(frozen);
}

bool KeyringDaemon::lock() const {
    const auto reply =
        dbusSendReply(call({"/org/freedesktop/secrets", "org.freedesktop.Secret.Service.Lock",
                            "array:objpath:" + std::string(defaultCollection)}));
    return reply.find(defaultCollection) != std::string::npos && isLocked() == true;
}

std::optional<bool> KeyringDaemon::isLocked() const {
    const auto reply =
        dbusSendReply(call({std::string(defaultCollection), "org.freedesktop.DBus.Properties.Get",
                            "string:org.freedesktop.Secret.Collection", "string:Locked"}));
    if (reply.find("boolean true") != std::string::npos) {
        return true;
    }
    if (reply.find("boolean false") != std::string::npos) {
        return false;
    }
    return std::nullopt;
}

}  // namespace dictova::testing
