// A fake media player (fake_mpris_player.py) on a test's private session bus. Its Play and
// Pause change PlaybackStatus as a real player's do, so a test sees what was paused and resumed.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "support/ChildProcess.h"
#include "support/SessionBus.h"

namespace dictova::testing {

class FakeMprisPlayer {
  public:
    struct Options {
        std::string name;                          // the bus name is org.mpris.MediaPlayer2.<name>
        std::string status = "Playing";            // "Playing", "Paused" or "Stopped"
        double pauseDelaySeconds = 0;              // Pause answers this late
        std::optional<std::string> pauseMarker{};  // created when a Pause arrives
    };

    FakeMprisPlayer(const SessionBus& bus, Options options);

    // True once the player owns its name on the bus.
    bool started() const { return started_; }
    std::string busName() const { return "org.mpris.MediaPlayer2." + options_.name; }
    // The PlaybackStatus as the player reports it now; empty when it does not answer.
    std::string status() const;

  private:
    std::map<std::string, std::optional<std::string>> environment_;
    Options options_;
    std::unique_ptr<ChildProcess> process_;
    bool started_ = false;
};

}  // namespace dictova::testing
