// The recorder: one dictation at a time from the microphone into a WAV file, with a level
// stream for the overlay and a buffer stream for live transcription. No operation throws:
// failures are logged and give the neutral result named below.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "arch/AsyncStream.h"
#include "arch/DependencyKeys.h"
#include "arch/Operation.h"
#include "core/audio/AudioBuffer.h"
#include "core/audio/AudioInputDevice.h"
#include "core/audio/Meter.h"

namespace dictova {

using MeterStream = AsyncStream<Meter>;
using AudioBufferStream = AsyncStream<AudioBuffer>;
using AudioInputDeviceChangeStream = AsyncStream<AudioInputDeviceChange>;

struct RecordingClient {
    static constexpr std::string_view key = DependencyKeys::recording;

    // Starts a recording from the selected microphone (else the default one) and a new buffer
    // stream. Returns once the recording runs or has failed to start.
    Operation<void()> startRecording{"RecordingClient.startRecording"};
    // Stops the recording and hands over a fresh copy of its WAV file, which the caller owns.
    Operation<std::filesystem::path()> stopRecording{"RecordingClient.stopRecording"};
    Operation<bool()> requestMicrophoneAccess{"RecordingClient.requestMicrophoneAccess", false};
    // The one level stream of the recorder, the same on every call; one reader at a time.
    Operation<std::shared_ptr<MeterStream>()> observeAudioLevel{"RecordingClient.observeAudioLevel",
                                                                finished<Meter>()};
    // Microphones in the sound server's order; monitors of outputs are not listed.
    Operation<std::vector<AudioInputDevice>()> getAvailableInputDevices{
        "RecordingClient.getAvailableInputDevices"};
    Operation<std::optional<std::string>()> getDefaultInputDeviceName{
        "RecordingClient.getDefaultInputDeviceName"};
    Operation<void()> warmUpRecorder{"RecordingClient.warmUpRecorder"};
    // At quit: stops a running recording and undoes its pause or mute before returning.
    Operation<void()> cleanup{"RecordingClient.cleanup"};
    // The buffer stream of the current recording: each start makes a new one, each stop ends
    // it, so ask for it after startRecording returned. Buffers hold exactly 4096 frames in the
    // recording's own rate and channel count.
    Operation<std::shared_ptr<AudioBufferStream>()> observeAudioBuffers{
        "RecordingClient.observeAudioBuffers", finished<AudioBuffer>()};
    // The format of the last started recording; none before the first start, after a failed
    // start and after cleanup.
    Operation<std::optional<AudioFormat>()> currentInputFormat{
        "RecordingClient.currentInputFormat"};
    // Microphones plugged in or removed from now on; each call gives a stream of its own,
    // ended by dropping it.
    Operation<std::shared_ptr<AudioInputDeviceChangeStream>()> observeInputDeviceChanges{
        "RecordingClient.observeInputDeviceChanges", finished<AudioInputDeviceChange>()};

    // Every operation unimplemented; tests assign the ones they expect.
    static RecordingClient testValue() { return {}; }

  private:
    template <class T>
    static std::shared_ptr<AsyncStream<T>> finished() {
        auto stream = std::make_shared<AsyncStream<T>>();
        stream->finish();
        return stream;
    }
};

}  // namespace dictova
