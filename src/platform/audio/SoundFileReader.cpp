/*
 * Decodes a whole sound file with libsndfile into one block of interleaved floats. The header's
 * values are checked before memory is reserved from them, and each failure becomes a
 * SoundFileError that names the file without its folder.
 */
#include "platform/audio/SoundFileReader.h"

#include <sndfile.h>

#include <memory>
#include <string>
#include <system_error>

namespace dictova {

DecodedSound readSoundFile(const std::filesystem::path& path, std::size_t maximumSamples) {
    std::error_code error;
    // The error_code overload reports a failed lookup as false, so no filesystem_error gets out.
    if (!std::filesystem::is_regular_file(path, error)) {
        throw SoundFileError("The file " + path.filename().string() +
                             " does not exist or is not a file.");
    }
    SF_INFO info{};
    std::unique_ptr<SNDFILE, decltype(&sf_close)> file(sf_open(path.c_str(), SFM_READ, &info),
                                                       &sf_close);
    if (!file) {
        throw SoundFileError("The file " + path.filename().string() +
                             " could not be read as audio: " + sf_strerror(nullptr));
    }
    // Must come before the casts to unsigned types and the division by the channel count below.
    if (info.channels <= 0 || info.samplerate <= 0 || info.frames < 0) {
        throw SoundFileError("The file " + path.filename().string() + " holds no usable audio.");
    }
    const auto frames = static_cast<std::size_t>(info.frames);
    const auto channels = static_cast<std::size_t>(info.channels);
    // Dividing the limit avoids an overflow in frames * channels. With the default 134217728
    // samples, a stereo file may have up to 67108864 frames.
    if (frames > maximumSamples / channels) {
        throw SoundFileError("The file " + path.filename().string() + " is too long to play.");
    }
    DecodedSound sound;
    sound.rate = static_cast<std::uint32_t>(info.samplerate);
    sound.channels = static_cast<std::uint32_t>(info.channels);
    sound.interleaved.resize(frames * channels);
    // Counts in frames, not samples, so the result is multiplied by the channels again below.
    const sf_count_t read = sf_readf_float(file.get(), sound.interleaved.data(), info.frames);
    if (read < 0) {
        throw SoundFileError("The file " + path.filename().string() + " could not be read.");
    }
    // A file cut short plays what it has.
    sound.interleaved.resize(static_cast<std::size_t>(read) * channels);
    return sound;
}

}  // namespace dictova
