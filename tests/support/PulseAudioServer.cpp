/*
 * Runs a private PulseAudio daemon out of a folder of its own and lets tests steer it. The
 * constructor writes the startup script, launches the daemon and waits until its sources can be
 * listed; started_ holds the outcome, and the pipe is not opened without it. Control commands go
 * through pactl() to the folder's socket, whether or not the environment was exported. Audio goes
 * another way, straight into the named pipe, whose single descriptor the pipe methods share
 * through openPipe(). exportEnvironment() points the whole test process at this daemon until the
 * destructor restores the old variables.
 */
#include "support/PulseAudioServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <numbers>

namespace dictova::testing {

PulseAudioServer::PulseAudioServer() : PulseAudioServer(Options{}) {}

PulseAudioServer::PulseAudioServer(Options options) : options_(options) {
    // A broken pipe must fail the write, not kill the test program.
    ::signal(SIGPIPE, SIG_IGN);
    const auto run = folder_ / "run";
    const auto home = folder_ / "home";
    std::filesystem::create_directories(run / "pulse");
    std::filesystem::create_directories(home);
    std::filesystem::permissions(run, std::filesystem::perms::owner_all);
    const auto socket = folder_ / "native";
    const auto pipe = folder_ / "pipe-source";
    address_ = "unix:" + socket.string();

    // The daemon runs these lines in order, so the sinks and sources must be loaded before the
    // lines that make them the defaults.
    std::string script =
        "load-module module-native-protocol-unix auth-anonymous=1 socket=" + socket.string() + "\n";
    script += "load-module module-null-sink sink_name=" + std::string(nullSinkName) +
              " sink_properties=device.description=Null-Output\n";
    if (options_.pipeSource) {
        script += "load-module module-pipe-source source_name=" + std::string(pipeSourceName) +
                  " file=" + pipe.string() +
                  " format=float32le rate=" + std::to_string(options_.pipeRate) +
                  " channels=" + std::to_string(options_.pipeChannels) +
                  " source_properties=device.description=" + std::string(pipeSourceDescription) +
                  "\n";
        script += "set-default-source " + std::string(pipeSourceName) + "\n";
    }
    script += "set-default-sink " + std::string(nullSinkName) + "\n";
    writeFile(folder_ / "default.pa", script);
    // Without this, a client that finds no server could start one of its own, and a test that
    // killed the daemon would go on talking to the replacement.
    writeFile(folder_ / "client.conf", "autospawn = no\n");

    // -n keeps the stock startup script out, so only the modules above are loaded. The idle time
    // of -1 keeps the daemon alive while no client is connected.
    daemon_ = std::make_unique<ChildProcess>(ChildProcess::Options{
        .arguments = {"pulseaudio", "-n", "-F", (folder_ / "default.pa").string(), "--daemonize=no",
                      "--exit-idle-time=-1", "--use-pid-file=no", "--disable-shm=yes",
                      "--system=no", "--log-target=stderr"},
        .environment = {{"HOME", home.string()},
                        {"XDG_RUNTIME_DIR", run.string()},
                        {"PULSE_RUNTIME_PATH", (run / "pulse").string()},
                        {"XDG_CONFIG_HOME", (home / ".config").string()},
                        {"PULSE_SERVER", std::nullopt},
                        {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
                        {"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent"}},
        .outputFile = (folder_ / "pulseaudio.log").string()});
    if (!daemon_->started()) {
        return;
    }
    const std::string wanted = options_.pipeSource ? std::string(pipeSourceName) : "";
    // The socket's module is loaded first, so the socket can exist while later modules are still
    // missing. Checking it first saves starting pactl in vain; the source list then shows that the
    // devices are there.
    started_ = daemon_->waitUntil(
        [&] {
            if (!std::filesystem::exists(socket)) {
                return false;
            }
            const auto sources = pactl({"list", "short", "sources"});
            return sources.exitStatus == 0 &&
                   sources.output.find(std::string(nullSinkMonitorName)) != std::string::npos &&
                   sources.output.find(wanted) != std::string::npos;
        },
        std::chrono::seconds(20));
}

// Puts back the variables as they were before the first export; a name that was not set then is
// removed again, not left empty.
PulseAudioServer::~PulseAudioServer() {
    if (exported_) {
        for (const auto& [name, value] : previous_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }
    if (pipeFd_ >= 0) {
        ::close(pipeFd_);
    }
    // Released in the body, before any member is destroyed, so folder_ with the socket and log
    // still exists at this point.
    daemon_.reset();
}

// SIGKILL gives the daemon no chance to say goodbye to its clients, so they see a crash. started_
// keeps its value.
void PulseAudioServer::kill() {
    if (daemon_ && daemon_->started()) {
        ::kill(daemon_->pid(), SIGKILL);
        daemon_->stop();  // reaps it
    }
}

std::map<std::string, std::optional<std::string>> PulseAudioServer::environment() const {
    return {{"PULSE_SERVER", address_},
            {"PULSE_RUNTIME_PATH", (folder_ / "run" / "pulse").string()},
            {"PULSE_CLIENTCONFIG", (folder_ / "client.conf").string()}};
}

// Old values are saved on the first call only. A second call would otherwise record this server's
// own values as the ones to restore.
void PulseAudioServer::exportEnvironment() {
    for (const auto& [name, value] : environment()) {
        if (!exported_) {
            const char* previous = ::getenv(name.c_str());
            previous_[name] = previous ? std::optional<std::string>(previous) : std::nullopt;
        }
        ::setenv(name.c_str(), value->c_str(), 1);
    }
    exported_ = true;
}

// With a timeout of 0 this only looks and returns at once. Room here means that some bytes fit,
// not a whole chunk: the descriptor is blocking, so a larger write can still wait for the reader.
bool PulseAudioServer::pipeHasSpace(std::chrono::milliseconds timeout) {
    if (!openPipe()) {
        return false;
    }
    pollfd descriptor{pipeFd_, POLLOUT, 0};
    return ::poll(&descriptor, 1, static_cast<int>(timeout.count())) == 1 &&
           (descriptor.revents & POLLOUT) != 0;
}

// Linux rounds the size up to a power-of-two number of pages: with 4096-byte pages, 5000 becomes
// 8192. It refuses a size too small for what the pipe already holds. The call opens the pipe, so
// writing should follow soon.
bool PulseAudioServer::setPipeCapacity(std::size_t bytes) {
    return openPipe() && ::fcntl(pipeFd_, F_SETPIPE_SZ, static_cast<int>(bytes)) >= 0;
}

bool PulseAudioServer::openPipe() {
    if (pipeFd_ < 0 && started_ && options_.pipeSource) {
        // Opened at the first write and kept open from then on: the source would see an end
        // of file at each close. Not opened earlier, because while a writer holds the pipe
        // without writing, the server's null output stalls and its monitor records nothing.
        pipeFd_ = ::open((folder_ / "pipe-source").c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
        // O_NONBLOCK is for the open alone: with no reader it fails at once instead of hanging,
        // and the next call tries again. It is then cleared so that writes wait for room rather
        // than fail on a full pipe.
        if (pipeFd_ >= 0) {
            ::fcntl(pipeFd_, F_SETFL, ::fcntl(pipeFd_, F_GETFL) & ~O_NONBLOCK);
        }
    }
    return pipeFd_ >= 0;
}

// Returns once every byte is in the pipe, which may take several writes, since one can accept only
// part. After false, the first part of the samples may already have gone in.
bool PulseAudioServer::writeToPipe(std::span<const float> interleaved) {
    if (!openPipe()) {
        return false;
    }
    const auto* bytes = reinterpret_cast<const char*>(interleaved.data());
    std::size_t left = interleaved.size_bytes();
    while (left > 0) {
        const ssize_t written = ::write(pipeFd_, bytes, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

CommandResult PulseAudioServer::pactl(const std::vector<std::string>& arguments) const {
    std::vector<std::string> command{"pactl", "--server=" + address_};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return runCommand(command, environment(), std::chrono::seconds(20));
}

// Reads the digits before the first percent sign, so the first channel listed counts: "32768 / 50%
// / -18.06 dB" gives 50. Output without such a number, as after a failed command, gives -1.
int PulseAudioServer::sinkVolumePercent() const {
    const auto output = pactl({"get-sink-volume", "@DEFAULT_SINK@"}).output;
    const auto percent = output.find('%');
    if (percent == std::string::npos) {
        return -1;
    }
    auto begin = percent;
    while (begin > 0 && std::isdigit(static_cast<unsigned char>(output[begin - 1]))) {
        --begin;
    }
    return begin == percent ? -1 : std::stoi(output.substr(begin, percent - begin));
}

bool PulseAudioServer::setDefaultSource(std::string_view name) const {
    return pactl({"set-default-source", std::string(name)}).exitStatus == 0;
}

bool PulseAudioServer::setDefaultSink(std::string_view name) const {
    return pactl({"set-default-sink", std::string(name)}).exitStatus == 0;
}

// pactl prints the index of the new module, which unloadModule() takes: "23" and a line break
// become 23. A refused load and output that is not a number both give nullopt.
std::optional<std::uint32_t> PulseAudioServer::loadModule(
    std::string_view name, const std::vector<std::string>& arguments) const {
    std::vector<std::string> command{"load-module", std::string(name)};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const auto result = pactl(command);
    if (result.exitStatus != 0) {
        return std::nullopt;
    }
    try {
        return static_cast<std::uint32_t>(std::stoul(result.output));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool PulseAudioServer::unloadModule(std::uint32_t index) const {
    return pactl({"unload-module", std::to_string(index)}).exitStatus == 0;
}

// Every channel carries the same value, interleaved by frame: 0.5 s at 48000 Hz in stereo is 24000
// frames and 48000 samples. A part of a frame at the end is cut off.
std::vector<float> sineTone(double frequency, double amplitude, double seconds, std::uint32_t rate,
                            std::uint32_t channels) {
    const auto frames = static_cast<std::size_t>(seconds * rate);
    std::vector<float> samples(frames * channels);
    for (std::size_t i = 0; i < frames; ++i) {
        const auto value = static_cast<float>(
            amplitude * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(i) / rate));
        for (std::uint32_t c = 0; c < channels; ++c) {
            samples[i * channels + c] = value;
        }
    }
    return samples;
}

}  // namespace dictova::testing
