/*
 * Finds MPRIS media players by asking the session bus for its names, then reads their state or
 * sends them Pause or Play with blocking calls. Each public operation that needs the bus opens a
 * private connection and drops it on return, so no state is shared between calls. Failing to open
 * the bus or list its names throws MprisError, while one player's failure only leaves that player
 * out of the result.
 */
#include "platform/dbus/MprisPlayers.h"

#include <systemd/sd-bus.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace dictova {

namespace {

// The trailing dot is part of the match, so a name needs something after "MediaPlayer2" to count
// as a player.
constexpr std::string_view playerPrefix = "org.mpris.MediaPlayer2.";
constexpr const char* objectPath = "/org/mpris/MediaPlayer2";
constexpr const char* playerInterface = "org.mpris.MediaPlayer2.Player";

struct BusCloser {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using Bus = std::unique_ptr<sd_bus, BusCloser>;

struct MessageCloser {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using Message = std::unique_ptr<sd_bus_message, MessageCloser>;

// Owns what sd-bus writes into `error`. Inside a loop, a fresh holder for each player frees one
// player's error before the next call.
struct ErrorHolder {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    ~ErrorHolder() { sd_bus_error_free(&error); }
    std::string describe(int status) const {
        if (error.message != nullptr) {
            return error.message;
        }
        // sd-bus returns negative errno values, so -110 is looked up as 110.
        return std::strerror(-status);
    }
};

// The timeout is in microseconds, so 2'000'000 is 2 seconds. It applies to each call separately:
// three hanging players can take about 6 seconds together.
Bus openBus() {
    sd_bus* bus = nullptr;
    const int status = sd_bus_open_user(&bus);
    if (status < 0) {
        throw MprisError(std::string("Could not reach the session bus: ") + std::strerror(-status));
    }
    // A player that hangs must not hold the recording up for long.
    sd_bus_set_method_call_timeout(bus, 2'000'000);
    return Bus(bus);
}

std::vector<std::string> listPlayers(sd_bus* bus) {
    ErrorHolder error;
    sd_bus_message* raw = nullptr;
    int status = sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                    "org.freedesktop.DBus", "ListNames", &error.error, &raw, "");
    // Taken over before the status check, so the reply is released on the throwing paths too.
    Message reply(raw);
    if (status < 0) {
        throw MprisError("Could not list the session bus names: " + error.describe(status));
    }
    std::vector<std::string> players;
    status = sd_bus_message_enter_container(reply.get(), 'a', "s");
    if (status < 0) {
        throw MprisError("Could not read the session bus names");
    }
    const char* name = nullptr;
    // A read gives a positive value for each name, 0 at the end of the array and a negative value
    // on error. `name` points into the reply, so it has to be copied while the reply lives.
    while ((status = sd_bus_message_read(reply.get(), "s", &name)) > 0) {
        if (std::string_view(name).starts_with(playerPrefix)) {
            players.emplace_back(name);
        }
    }
    if (status < 0) {
        throw MprisError("Could not read the session bus names");
    }
    return players;
}

std::vector<std::string> send(const std::vector<std::string>& busNames, const char* method) {
    // With nothing to send to, the bus is not opened, so an empty list cannot throw.
    if (busNames.empty()) {
        return {};
    }
    Bus bus = openBus();
    std::vector<std::string> accepted;
    for (const auto& name : busNames) {
        ErrorHolder error;
        // The call waits for the player's answer. A player that left, refused or timed out gives a
        // negative status and is left out, and the loop goes on.
        if (sd_bus_call_method(bus.get(), name.c_str(), objectPath, playerInterface, method,
                               &error.error, nullptr, "") >= 0) {
            accepted.push_back(name);
        }
    }
    return accepted;
}

}  // namespace

std::vector<std::string> MprisPlayers::all() {
    Bus bus = openBus();
    return listPlayers(bus.get());
}

std::vector<std::string> MprisPlayers::playing() {
    Bus bus = openBus();
    std::vector<std::string> playing;
    for (const auto& name : listPlayers(bus.get())) {
        ErrorHolder error;
        char* status = nullptr;
        if (sd_bus_get_property_string(bus.get(), name.c_str(), objectPath, playerInterface,
                                       "PlaybackStatus", &error.error, &status) < 0) {
            continue;
        }
        // "Paused" and "Stopped" fail this exact comparison. The string was allocated for the
        // caller, hence the free below.
        if (std::string_view(status) == "Playing") {
            playing.push_back(name);
        }
        std::free(status);
    }
    return playing;
}

std::vector<std::string> MprisPlayers::pause(const std::vector<std::string>& busNames) {
    return send(busNames, "Pause");
}

std::vector<std::string> MprisPlayers::play(const std::vector<std::string>& busNames) {
    return send(busNames, "Play");
}

// A name without the prefix comes back unchanged; "org.mpris.MediaPlayer2.vlc.instance7" gives
// "vlc.instance7".
std::string MprisPlayers::displayName(const std::string& busName) {
    if (std::string_view(busName).starts_with(playerPrefix)) {
        return busName.substr(playerPrefix.size());
    }
    return busName;
}

}  // namespace dictova
