// The real `dictova` program as a person meets it, with every outside part private to the test:
// a display (Xvfb), a session bus with an unlocked keyring, a sound server whose default source
// is a pipe the test speaks into, and a temporary home whose data folder the test prepares
// before the launch. The program's log is the test's window into its state.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "support/ChildProcess.h"
#include "support/KeyringDaemon.h"
#include "support/PulseAudioServer.h"
#include "support/SessionBus.h"
#include "support/TemporaryFolder.h"
#include "support/XvfbServer.h"

namespace dictova::testing {

class DictovaSession {
  public:
    // The pipe source speaks 16 kHz mono, the rate of the festival test speech.
    static constexpr std::uint32_t speechRate = 16000;

    // `program`: the dictova executable.
    explicit DictovaSession(std::filesystem::path program);
    ~DictovaSession();
    DictovaSession(const DictovaSession&) = delete;
    DictovaSession& operator=(const DictovaSession&) = delete;

    // Every outside part came up; a message naming the first that did not otherwise.
    std::optional<std::string> failure() const;

    const std::string& display() const { return xvfb_.display(); }
    XvfbServer& xvfb() { return xvfb_; }
    SessionBus& bus() { return bus_; }
    KeyringDaemon& keyring() { return *keyring_; }
    PulseAudioServer& pulse() { return pulse_; }
    const std::filesystem::path& home() const { return home_.path(); }
    // $XDG_DATA_HOME/com.dictova.macos, made before the launch.
    const std::filesystem::path& dataFolder() const { return dataFolder_; }
    // $XDG_RUNTIME_DIR: the login session's folder, where recordings wait before they are kept.
    const std::filesystem::path& runtimeFolder() const { return runtime_.path(); }

    // What the program is started with; `extra` overrides it (a vendor's base address).
    std::map<std::string, std::optional<std::string>> environment() const;
    // The socket on which the running program answers later launches (in its runtime folder).
    std::filesystem::path instanceSocket() const;
    // Starts the program; its standard error goes to the log read below.
    ChildProcess& launch(const std::map<std::string, std::optional<std::string>>& extra = {});
    // Asks the program to quit (SIGTERM, which it handles like "Quit") and waits for it.
    void stop(std::chrono::milliseconds grace = std::chrono::seconds(10));
    bool running();
    // The exit status once the program ended by itself (128 + the signal when one ended it);
    // none while it still runs after `timeout`.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);
    // The running program's process id, 0 when none runs.
    int pid();

    // Launches from now on start in `folder`, as from a terminal there (the program's own
    // folder otherwise).
    void startIn(std::filesystem::path folder) { workingDirectory_ = std::move(folder); }

    // Launches from now on start with SIGXFSZ ignored, so that a file size cap (below) fails
    // the program's writes with EFBIG, as a full disk fails them, instead of ending it.
    void ignoreFileSizeSignal() { ignoreFileSizeSignal_ = true; }
    // Caps the size of every file the running program writes (RLIMIT_FSIZE); empty lifts the
    // cap. False when no program runs or the cap cannot be set.
    bool limitFileSize(std::optional<std::uint64_t> bytes);

    // The whole log of the current launch.
    std::string log() const;
    // The log from `from` bytes on contains `needle`.
    bool waitForLog(std::string_view needle, std::chrono::milliseconds timeout,
                    std::size_t from = 0) const;

  private:
    std::filesystem::path program_;
    XvfbServer xvfb_{{"-screen", "0", "1280x1024x24"}};
    SessionBus bus_;
    std::unique_ptr<KeyringDaemon> keyring_;
    PulseAudioServer pulse_{PulseAudioServer::Options{speechRate, 1, true}};
    TemporaryFolder home_;
    TemporaryFolder runtime_;
    std::filesystem::path dataFolder_;
    std::unique_ptr<ChildProcess> process_;
    std::filesystem::path logFile_;
    int launches_ = 0;
    bool ignoreFileSizeSignal_ = false;
    std::optional<std::filesystem::path> workingDirectory_;
};

}  // namespace dictova::testing
