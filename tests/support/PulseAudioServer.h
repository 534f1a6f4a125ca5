// A private PulseAudio daemon for one test program, in a runtime folder of its own, so the
// user's sound server is never touched. It offers a null sink (an output nobody hears, whose
// monitor source records what is played) and a pipe source (a microphone fed with the samples
// the test writes). In-process code reaches it through PULSE_SERVER once `exportEnvironment`
// was called; programs the test starts through `environment()`.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/ChildProcess.h"
#include "support/TemporaryFolder.h"

namespace dictova::testing {

class PulseAudioServer {
  public:
    struct Options {
        // The pipe source's format: what writeToPipe expects.
        std::uint32_t pipeRate = 44100;
        std::uint32_t pipeChannels = 2;
        bool pipeSource = true;
    };

    static constexpr std::string_view nullSinkName = "dictova_null_sink";
    static constexpr std::string_view nullSinkMonitorName = "dictova_null_sink.monitor";
    static constexpr std::string_view pipeSourceName = "dictova_pipe_source";
    static constexpr std::string_view pipeSourceDescription = "Pipe-Microphone";

    PulseAudioServer();
    explicit PulseAudioServer(Options options);
    ~PulseAudioServer();
    PulseAudioServer(const PulseAudioServer&) = delete;
    PulseAudioServer& operator=(const PulseAudioServer&) = delete;

    // True once the daemon answers and both devices exist.
    bool started() const { return started_; }
    // "unix:/tmp/.../native", as PULSE_SERVER takes it.
    const std::string& serverAddress() const { return address_; }
    const Options& options() const { return options_; }

    // PULSE_SERVER, PULSE_RUNTIME_PATH and a client configuration without autospawn.
    std::map<std::string, std::optional<std::string>> environment() const;
    // Sets those variables in this process until the server goes away.
    void exportEnvironment();

    // Interleaved float32 samples in the pipe's format; they come out of the pipe source as
    // they are written. False when the pipe is gone.
    bool writeToPipe(std::span<const float> interleaved);
    // The pipe takes a write of up to PIPE_BUF bytes without blocking, waiting at most
    // `timeout`. The pipe source reads only while something records from it, so a writer
    // that must not hang checks this first.
    bool pipeHasSpace(std::chrono::milliseconds timeout);
    // Lets the pipe hold `bytes` while nobody records: a recording then starts with that much
    // sound at once, as from a busy machine or a Bluetooth microphone catching up.
    bool setPipeCapacity(std::size_t bytes);

    // pactl against this server.
    CommandResult pactl(const std::vector<std::string>& arguments) const;
    // The first volume percentage pactl reports for the default sink; -1 when it cannot tell.
    int sinkVolumePercent() const;
    bool setDefaultSource(std::string_view name) const;
    bool setDefaultSink(std::string_view name) const;
    // The module's index, or none when loading failed.
    std::optional<std::uint32_t> loadModule(std::string_view name,
                                            const std::vector<std::string>& arguments = {}) const;
    bool unloadModule(std::uint32_t index) const;

    // Kills the daemon (SIGKILL), as a crash would end it; its clients lose their connection.
    void kill();

  private:
    bool openPipe();

    Options options_;
    TemporaryFolder folder_;
    std::unique_ptr<ChildProcess> daemon_;
    std::string address_;
    int pipeFd_ = -1;
    bool started_ = false;
    std::map<std::string, std::optional<std::string>> previous_;
    bool exported_ = false;
};

// A sine tone of `frequency` at `amplitude`, the same in every channel, interleaved.
std::vector<float> sineTone(double frequency, double amplitude, double seconds, std::uint32_t rate,
                            std::uint32_t channels);

}  // namespace dictova::testing
