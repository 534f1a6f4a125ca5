// Media players on the session bus (MPRIS: org.mpris.MediaPlayer2.*). Each call opens its own
// short connection to the bus named by DBUS_SESSION_BUS_ADDRESS (else the user's bus), so it
// can be made from any thread.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace dictova {

class MprisError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct MprisPlayers {
    // Bus names of the players whose PlaybackStatus is "Playing", in the bus's order.
    // Throws MprisError when the bus cannot be reached or listed; a player that does not
    // answer counts as not playing.
    static std::vector<std::string> playing();
    // Bus names of every player on the bus. Throws MprisError.
    static std::vector<std::string> all();
    // Sends Pause or Play to each player; returns the players that accepted it. Throws
    // MprisError when the bus cannot be reached.
    static std::vector<std::string> pause(const std::vector<std::string>& busNames);
    static std::vector<std::string> play(const std::vector<std::string>& busNames);
    // "org.mpris.MediaPlayer2.vlc" → "vlc", for log lines.
    static std::string displayName(const std::string& busName);
};

}  // namespace dictova
