// A recorder on a private sound server, with settings the test changes and a working folder
// of its own; shared by the recording, device and media tests.
#pragma once

#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "arch/TestClock.h"
#include "app/live/recording/RecordingClientLive.h"
#include "support/PulseAudioServer.h"
#include "support/TemporaryFolder.h"

namespace dictova::testing {

struct WavContents {
    int rate = 0;
    int channels = 0;
    std::vector<float> interleaved;

    std::size_t frames() const { return channels == 0 ? 0 : interleaved.size() / channels; }
    double rms() const {
        double sum = 0;
        for (float sample : interleaved) {
            sum += static_cast<double>(sample) * sample;
        }
        return interleaved.empty() ? 0 : std::sqrt(sum / static_cast<double>(interleaved.size()));
    }
};

inline WavContents readWav(const std::filesystem::path& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    WavContents contents;
    if (file == nullptr) {
        return contents;
    }
    contents.rate = info.samplerate;
    contents.channels = info.channels;
    contents.interleaved.resize(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(file, contents.interleaved.data(), info.frames);
    sf_close(file);
    return contents;
}

class RecorderFixture {
  public:
    explicit RecorderFixture(PulseAudioServer& server, std::string soundServer = "")
        : server_(server) {
        RecordingClientLive::Options options;
        options.settings = [this] {
            std::lock_guard lock(mutex_);
            return settings_;
        };
        options.clock = clock;
        options.soundServer = soundServer.empty() ? server.serverAddress() : soundServer;
        options.workingFolder = folder.path();
        live = std::make_unique<RecordingClientLive>(std::move(options));
        client = live->client();
    }

    void changeSettings(const std::function<void(DictovaSettings&)>& change) {
        std::lock_guard lock(mutex_);
        change(settings_);
    }

    // Feeds the pipe source `seconds` of a tone in tenth-second pieces at about real time.
    // A recording under way: started, half a second of tone fed in, and a moment for the
    // recorder to take it up.
    void startRecordingATone() {
        client.startRecording();
        feedTone(0.5);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }

    void feedTone(double seconds, double amplitude = 0.5, double frequency = 440) {
        const auto& options = server_.options();
        const auto tone =
            sineTone(frequency, amplitude, seconds, options.pipeRate, options.pipeChannels);
        const std::size_t piece = options.pipeRate / 10 * options.pipeChannels;
        for (std::size_t start = 0; start < tone.size(); start += piece) {
            const std::size_t size = std::min(piece, tone.size() - start);
            server_.writeToPipe(std::span<const float>(tone.data() + start, size));
            std::this_thread::sleep_for(std::chrono::milliseconds(90));
        }
    }

    TemporaryFolder folder;
    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>();
    std::unique_ptr<RecordingClientLive> live;
    RecordingClient client;

  private:
    PulseAudioServer& server_;
    std::mutex mutex_;
    DictovaSettings settings_;
};

// Everything a stream still holds, until it ends or stays silent for `quiet`.
template <class T>
std::vector<T> drain(AsyncStream<T>& stream,
                     std::chrono::milliseconds quiet = std::chrono::milliseconds(3000)) {
    std::vector<T> values;
    while (auto value = stream.next(quiet)) {
        values.push_back(std::move(*value));
    }
    return values;
}

}  // namespace dictova::testing
