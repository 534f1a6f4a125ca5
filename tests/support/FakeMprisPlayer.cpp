/*
 * Starts a scripted player as a child process and asks for its state with dbus-send, in the same
 * bus environment. No ready line is used: the constructor counts the player as started once
 * status() gets an answer, for which it allows 20 seconds.
 */
#include "support/FakeMprisPlayer.h"

namespace dictova::testing {

namespace {

const std::string scriptPath = std::string(DICTOVA_TEST_SUPPORT_DIR) + "/fake_mpris_player.py";

}  // namespace

FakeMprisPlayer::FakeMprisPlayer(const SessionBus& bus, Options options)
    : environment_(bus.environment()), options_(std::move(options)) {
    // Reads options_, since options was moved from above. The arguments go by position, so the
    // optional marker comes last; a delay of 1.5 is passed as "1.500000".
    std::vector<std::string> arguments{"/usr/bin/python3", scriptPath, options_.name,
                                       options_.status, std::to_string(options_.pauseDelaySeconds)};
    if (options_.pauseMarker) {
        arguments.push_back(*options_.pauseMarker);
    }
    process_ = std::make_unique<ChildProcess>(
        ChildProcess::Options{.arguments = arguments, .environment = environment_});
    started_ = process_->started() &&
               process_->waitUntil([&] { return !status().empty(); }, std::chrono::seconds(20));
}

std::string FakeMprisPlayer::status() const {
    const auto result = runCommand(
        {"dbus-send", "--session", "--print-reply", "--reply-timeout=5000", "--dest=" + busName(),
         "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties.Get",
         "string:org.mpris.MediaPlayer2.Player", "string:PlaybackStatus"},
        environment_, std::chrono::seconds(10));
    if (result.exitStatus != 0) {
        return "";
    }
    // The reply shows the value in quotes; a status other than these three counts as no answer.
    for (const char* status : {"Playing", "Paused", "Stopped"}) {
        if (result.output.find(std::string("\"") + status + "\"") != std::string::npos) {
            return status;
        }
    }
    return "";
}

}  // namespace dictova::testing
