// The recorder on the sound server: records the selected source (else the server's default
// one) into a WAV file in a private working folder, meters and forwards every 4096 frames,
// pauses playing media players or mutes the output while it records, and lists microphones.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "arch/Clock.h"
#include "clients/recording/RecordingClient.h"
#include "core/records/DictovaSettings.h"

namespace dictova {

class RecordingClientLive {
  public:
    struct Options {
        // Read afresh at every start: the microphone and what happens to other media.
        std::function<DictovaSettings()> settings;
        // The device cache's 300-second window; a continuous clock when empty.
        std::shared_ptr<Clock> clock;
        // As in PULSE_SERVER; empty for the user's sound server.
        std::string soundServer;
        // Where "recording.wav" and the copies handed out at stop live (a relative path is taken
        // from the current folder); empty for a private folder of ours (see
        // privateRecordingFolder).
        std::optional<std::filesystem::path> workingFolder;
    };

    // Throws std::filesystem::filesystem_error when no private working folder can be made.
    explicit RecordingClientLive(Options options);
    ~RecordingClientLive();
    RecordingClientLive(const RecordingClientLive&) = delete;
    RecordingClientLive& operator=(const RecordingClientLive&) = delete;

    // The record bound to this recorder; its operations keep the recorder alive.
    RecordingClient client() const;

    // The working file, "recording.wav" in the working folder.
    std::filesystem::path recordingURL() const;
    // Waits until the pause, mute and restore steps queued so far have run.
    void waitForMediaTasks() const;

    class Recorder;

  private:
    std::shared_ptr<Recorder> recorder_;
};

// The folder recordings wait in before they are kept: "dictova" under $XDG_RUNTIME_DIR, made
// 0700 and checked to be ours (not a symbolic link, owned by us, closed to others), else a
// fresh folder from mkdtemp in AppFiles::temporaryDirectory(). Nobody else can read the speech
// there or plant a file in it. Always an absolute path. Throws std::filesystem::filesystem_error.
std::filesystem::path privateRecordingFolder();

}  // namespace dictova
