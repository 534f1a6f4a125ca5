// One connection to the sound server (PulseAudio, or PipeWire's PulseAudio service) with a
// main loop thread of its own. The blocking calls below may be made from any thread except
// that main loop's; they wait for the server's answer. Everything here throws PulseError.
#pragma once

#include <pulse/channelmap.h>
#include <pulse/volume.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct pa_threaded_mainloop;
struct pa_context;

namespace dictova {

class PulseError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct PulseSourceInfo {
    std::uint32_t index = 0;
    std::string name;
    std::string description;
    bool isMonitor = false;  // the monitor of an output, not a microphone
    bool mute = false;
    std::uint32_t rate = 0;
    std::uint8_t channels = 0;
    pa_channel_map channelMap{};
};

struct PulseServerInfo {
    std::string defaultSourceName;
    std::string defaultSinkName;
};

// The per-channel volume of a sink, kept whole so that a restore keeps the balance.
struct PulseSinkVolume {
    pa_cvolume volume{};
    // The channels' average on the 0...1 scale of the system's volume slider.
    double average() const;
};

enum class PulseSourceEvent { added, removed };

class PulseConnection {
  public:
    // `server` as in PULSE_SERVER ("unix:/run/user/1000/pulse/native"); empty for the default.
    // Waits until the context is ready or has failed.
    static std::shared_ptr<PulseConnection> connect(const std::string& server = "");
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // False once the server went away; a new connection is needed then.
    bool isReady() const;

    std::vector<PulseSourceInfo> sources();  // in the server's order
    std::optional<PulseSourceInfo> source(const std::string& name);
    PulseServerInfo serverInfo();
    void setSourceMute(const std::string& name, bool mute);
    PulseSinkVolume sinkVolume(const std::string& name);
    void setSinkVolume(const std::string& name, const PulseSinkVolume& volume);

    // Sources appearing and disappearing, reported on the main loop thread with the source's
    // index. Replaces an earlier handler; an empty one stops the reports.
    void subscribeSources(std::function<void(PulseSourceEvent, std::uint32_t index)> handler);
    // Asks for one source's facts without waiting; `done` runs on the main loop thread with
    // none when the source is gone. Called on the main loop thread (the subscription handler).
    void lookUpSourceAsync(std::uint32_t index,
                           std::function<void(std::optional<PulseSourceInfo>)> done);

    pa_threaded_mainloop* mainloop() const { return mainloop_; }
    pa_context* context() const { return context_; }
    // The context's last error, as a sentence.
    std::string lastError() const;

    // Holds the main loop lock for a scope (not from the main loop thread).
    class Lock {
      public:
        explicit Lock(const PulseConnection& connection);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

      private:
        pa_threaded_mainloop* mainloop_;
    };

    struct SubscriptionState;

  private:
    PulseConnection() = default;

    pa_threaded_mainloop* mainloop_ = nullptr;
    pa_context* context_ = nullptr;
    std::unique_ptr<SubscriptionState> subscription_;
};

}  // namespace dictova
