/*
 * Turns multi-channel buffers into mono at the output rate by mixing first and resampling second,
 * through one resampler kept for the object's whole life. Buffers therefore have to arrive in
 * recording order, in the format given at construction.
 */
#include "clients/system_transcription/SpeechAudioConverter.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "clients/system_transcription/SystemASRError.h"

namespace dictova {
namespace {

// Called from the constructor's initialiser list, so a bad format throws before a converter
// exists. Formats refused here and those the resampler itself refuses end in the same error.
MonoResampler makeResampler(const AudioFormat& input, const AudioFormat& output) {
    if (!MonoResampler::usableRate(input.sampleRate) ||
        !MonoResampler::usableRate(output.sampleRate) || input.channelCount == 0 ||
        output.channelCount != 1) {
        throw SystemASRError(SystemASRError::Code::audioConversionFailed);
    }
    try {
        return MonoResampler(input.sampleRate, output.sampleRate);
    } catch (const std::invalid_argument&) {
        throw SystemASRError(SystemASRError::Code::audioConversionFailed);
    }
}

}  // namespace

SpeechAudioConverter::SpeechAudioConverter(const AudioFormat& input, const AudioFormat& output)
    : input_(input), output_(output), resampler_(makeResampler(input, output)) {}

std::uint32_t SpeechAudioConverter::outputCapacity(const AudioFormat& input, std::size_t frames,
                                                   const AudioFormat& output) {
    return MonoResampler::outputRoom(input.sampleRate, frames, output.sampleRate);
}

AudioBuffer SpeechAudioConverter::convert(const AudioBuffer& buffer) {
    // Checked before mixing, so a refused buffer leaves the resampler's state as it was.
    if (MonoResampler::channelMismatch(buffer, input_.channelCount))
        throw SystemASRError(SystemASRError::Code::audioConversionFailed);
    AudioBuffer out;
    out.format = output_;
    out.channels.resize(1);
    // Only the resampler's own failure is reworded; other exceptions pass through unchanged.
    try {
        out.channels.front() = resampler_.processWithinRoom(MonoResampler::mixToMono(buffer));
    } catch (const MonoResampler::Failure& failure) {
        throw std::runtime_error(std::string("Audio conversion failed: ") + failure.what());
    }
    return out;
}

}  // namespace dictova
