/*
 * Makes sure a recording is long enough by writing a silence-padded WAV copy when it is too short.
 * prepareClip() measures the recording, returns it untouched when it suffices, and otherwise reads
 * it, lays the samples over a zeroed buffer and writes that out. The result's cleanup() later
 * removes the copy and leaves the recording alone.
 */
#include "clients/clip_preparer/ParakeetClipPreparer.h"

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "core/log/Logger.h"

namespace dictova {

namespace fs = std::filesystem;

namespace {

struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, SndfileCloser>;

// libsndfile reports a failed sf_open through a null handle, so callers pass nullptr when no file
// was opened and the open handle otherwise.
std::runtime_error soundFileError(const std::string& what, const fs::path& path, SNDFILE* file) {
    return std::runtime_error(what + " " + path.filename().string() + ": " + sf_strerror(file));
}

std::string errorText(ParakeetClipPreparer::Error error) {
    switch (error) {
        case ParakeetClipPreparer::Error::unsupportedFormat:
            return "Parakeet can only pad mono Float32 PCM recordings.";
        case ParakeetClipPreparer::Error::bufferAllocationFailed:
            return "Unable to allocate buffer while preparing Parakeet audio clip.";
    }
    return {};
}

// Samples of `frames` frames of `channels` channels, or bufferAllocationFailed when the
// count does not fit a frame count or the memory is not there.
std::vector<double> allocateFrames(std::uint64_t frames, int channels) {
    // Counted in floating point because the integer product could wrap around and pass the check.
    // The new elements are zero, which the padding relies on as silence.
    const auto samples = static_cast<long double>(frames) * channels;
    if (samples >
        static_cast<long double>(std::numeric_limits<std::size_t>::max() / sizeof(double)))
        throw ParakeetClipPreparer::PreparationError(
            ParakeetClipPreparer::Error::bufferAllocationFailed);
    try {
        return std::vector<double>(static_cast<std::size_t>(frames) *
                                   static_cast<std::size_t>(channels));
    } catch (const std::bad_alloc&) {
        throw ParakeetClipPreparer::PreparationError(
            ParakeetClipPreparer::Error::bufferAllocationFailed);
    } catch (const std::length_error&) {
        throw ParakeetClipPreparer::PreparationError(
            ParakeetClipPreparer::Error::bufferAllocationFailed);
    }
}

// The copy keeps the recording's encoding inside a WAV container, since its name ends in
// ".wav"; an encoding WAV cannot hold becomes 32-bit float.
int copyFormat(const SF_INFO& source) {
    SF_INFO probe = source;
    // Only the encoding bits survive, so 16-bit FLAC becomes 16-bit WAV, while Ogg Vorbis fails
    // the check and falls back to float.
    probe.format = SF_FORMAT_WAV | (source.format & SF_FORMAT_SUBMASK);
    if (sf_format_check(&probe))
        return probe.format;
    return SF_FORMAT_WAV | SF_FORMAT_FLOAT;
}

}  // namespace

namespace ParakeetClipPreparer {

PreparationError::PreparationError(Error error)
    : std::runtime_error(errorText(error)), error_(error) {}

fs::path paddedClipURL(const fs::path& url) {
    // "take.flac" gives "take-parakeet-padded.wav" in the same folder; the name is fixed, so a
    // later run meets the copy an earlier one left.
    return url.parent_path() / (url.stem().string() + "-parakeet-padded.wav");
}

ParakeetClipPreparationResult prepareClip(const fs::path& url, const Logger& logger,
                                          double minimumDuration) {
    SF_INFO info{};
    SndfileHandle source(sf_open(url.c_str(), SFM_READ, &info));
    if (!source)
        throw soundFileError("Cannot read the recording", url, nullptr);

    const double sampleRate = info.samplerate;
    const double duration = static_cast<double>(info.frames) / sampleRate;
    const auto fileName = url.filename().string();
    logger.debug("Parakeet clip check file=%s duration=%.3fs sampleRate=%.0fHz channels=%u",
                 fileName, duration, sampleRate, static_cast<unsigned>(info.channels));

    // A duration that cannot be compared counts as long enough.
    if (!(duration < minimumDuration))
        return {url, std::nullopt};

    // Rounded up so the copy is never shorter than the minimum: 11025 Hz for 0.5 s is 5512.5, so
    // 5513 frames.
    const double wanted = std::ceil(sampleRate * minimumDuration);
    // The negated comparison refuses NaN as well, and the upper bound keeps the cast below in
    // range.
    if (!(wanted >= 0) || wanted > std::numeric_limits<std::uint32_t>::max())
        throw PreparationError(Error::bufferAllocationFailed);
    const auto targetFrames = static_cast<std::uint64_t>(wanted);
    // At least one frame, so an empty recording still gets a buffer; a negative count is raised to
    // zero before the cast to unsigned.
    const std::uint64_t sourceCapacity = std::max<std::uint64_t>(
        1, std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max<sf_count_t>(info.frames, 0)),
                                   std::numeric_limits<std::uint32_t>::max()));
    const int channels = info.channels;

    auto samples = allocateFrames(sourceCapacity, channels);
    auto padded = allocateFrames(targetFrames, channels);

    // Integer samples are read as their own values, so the copy holds the recording's
    // samples bit for bit, whatever its encoding.
    sf_command(source.get(), SFC_SET_NORM_DOUBLE, nullptr, SF_FALSE);
    const sf_count_t read =
        sf_readf_double(source.get(), samples.data(), static_cast<sf_count_t>(sourceCapacity));
    // Reading nothing is an error only when the header promised frames and libsndfile reports a
    // fault; an empty recording goes on and becomes pure silence.
    if (read < 0 || (read == 0 && info.frames > 0 && sf_error(source.get()) != SF_ERR_NO_ERROR))
        throw soundFileError("Cannot read the recording", url, source.get());

    // A 0.4 s clip at 16000 Hz with a 1 s minimum fills 6400 of 16000 frames and leaves 9600
    // silent.
    const auto framesToCopy =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(read), targetFrames);
    std::copy_n(samples.begin(), framesToCopy * channels, padded.begin());
    // The rest of `padded` is already silence.

    const fs::path copy = paddedClipURL(url);
    // symlink_status looks at the link itself, so even a dangling link under this name is removed
    // rather than written through.
    if (fs::symlink_status(copy).type() != fs::file_type::not_found)
        fs::remove(copy);  // a failure is thrown as it is

    SF_INFO outInfo{};
    outInfo.samplerate = info.samplerate;
    outInfo.channels = channels;
    outInfo.format = copyFormat(info);
    SndfileHandle out(sf_open(copy.c_str(), SFM_WRITE, &outInfo));
    if (!out)
        throw soundFileError("Cannot write the padded copy", copy, nullptr);
    // Has to match the reading side: with scaling left on, integer values in the thousands would
    // be taken as far beyond a full scale of 1.0.
    sf_command(out.get(), SFC_SET_NORM_DOUBLE, nullptr, SF_FALSE);
    const auto written =
        sf_writef_double(out.get(), padded.data(), static_cast<sf_count_t>(targetFrames));
    if (written != static_cast<sf_count_t>(targetFrames))
        throw soundFileError("Cannot write the padded copy", copy, out.get());
    // Closed by hand because closing completes the file and can fail; release() keeps the handle's
    // deleter from closing it twice.
    if (sf_close(out.release()) != 0)
        throw std::runtime_error("Cannot write the padded copy " + copy.filename().string());

    logger.notice("Padded clip for Parakeet file=%s original=%.3fs paddedTo=%.3fs output=%s",
                  fileName, duration, minimumDuration, copy.filename().string());
    return {copy, copy};
}

}  // namespace ParakeetClipPreparer

void ParakeetClipPreparationResult::cleanup() const noexcept {
    if (!cleanupURL)
        return;
    std::error_code ignored;
    // The error_code overload reports failures without throwing, and a copy already gone is no
    // error, so a repeated call is harmless.
    fs::remove(*cleanupURL, ignored);
}

}  // namespace dictova
