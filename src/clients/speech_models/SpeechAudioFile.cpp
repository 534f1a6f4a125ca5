/*
 * Decodes a sound file block by block with libsndfile, averages its channels, and converts the
 * collected signal in one pass through MonoResampler. Error messages name the file without its
 * folder.
 */
#include "clients/speech_models/SpeechAudioFile.h"

#include <sndfile.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

#include "clients/resampling/MonoResampler.h"

namespace dictova::SpeechAudioFile {

namespace {

struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

}  // namespace

std::vector<float> readMono16k(const std::filesystem::path& file) {
    // libsndfile expects a zeroed format when it opens a file for reading.
    SF_INFO info{};
    std::unique_ptr<SNDFILE, SndfileCloser> in(sf_open(file.c_str(), SFM_READ, &info));
    // A failed open leaves no handle to ask, so the message is fetched with a null one.
    if (!in)
        throw std::runtime_error("Cannot read the audio file " + file.filename().string() + ": " +
                                 sf_strerror(nullptr));
    if (info.channels < 1 || info.samplerate < 1)
        throw std::runtime_error("The audio file " + file.filename().string() +
                                 " has no audio to read");
    // A broken or hostile header; converting 1 Hz to 16 kHz would make 16000 samples of each.
    if (!MonoResampler::usableRate(info.samplerate))
        throw std::runtime_error("The audio file " + file.filename().string() +
                                 " declares an unusable sample rate of " +
                                 std::to_string(info.samplerate) + " Hz");

    std::vector<float> mono;
    // Reads are counted in frames, so the block needs 4096 samples per channel: 8192 floats for
    // stereo.
    std::vector<float> block(static_cast<std::size_t>(4096) * info.channels);
    for (;;) {
        const auto frames = sf_readf_float(in.get(), block.data(), 4096);
        if (frames <= 0)
            break;
        for (sf_count_t f = 0; f < frames; ++f) {
            float sum = 0;
            // Samples are interleaved: in stereo, frame 3 sits at indexes 6 and 7.
            for (int c = 0; c < info.channels; ++c)
                sum += block[static_cast<std::size_t>(f * info.channels + c)];
            mono.push_back(sum / static_cast<float>(info.channels));
        }
    }
    // A read of zero frames can mean the end or a failure, and only the error state tells them
    // apart. On a failure the samples already decoded are dropped.
    if (sf_error(in.get()) != SF_ERR_NO_ERROR)
        throw std::runtime_error("Cannot read the audio file " + file.filename().string() + ": " +
                                 sf_strerror(in.get()));
    if (info.samplerate == sampleRate || mono.empty())
        return mono;

    try {
        return MonoResampler::resampleWhole(mono, info.samplerate, sampleRate);
    } catch (const MonoResampler::Failure& failure) {
        throw std::runtime_error("Cannot convert the audio file " + file.filename().string() +
                                 " to 16 kHz: " + failure.what());
    }
}

}  // namespace dictova::SpeechAudioFile
