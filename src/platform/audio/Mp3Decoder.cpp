/*
 * Turns an mp3 file into interleaved float samples through one libmpg123 handle that lives for a
 * single call. The handle is told which formats it may produce, then the file is opened, its
 * format read and pinned, and blocks are read until the end or the frame limit. A failure throws,
 * and the handle is released on the way out.
 */
#include "platform/audio/Mp3Decoder.h"

#include <mpg123.h>

#include <memory>
#include <mutex>
#include <string>

namespace dictova {

namespace {

struct HandleCloser {
    void operator()(mpg123_handle* handle) const {
        mpg123_close(handle);
        mpg123_delete(handle);
    }
};

}  // namespace

DecodedSound decodeMp3(const std::filesystem::path& path, std::size_t maximumFrames) {
#if MPG123_API_VERSION < 46
    // Library versions below this API level need one global initialisation before a handle is
    // made; call_once keeps concurrent first calls from racing.
    static std::once_flag initialised;
    std::call_once(initialised, [] { mpg123_init(); });
#endif
    int error = MPG123_OK;
    std::unique_ptr<mpg123_handle, HandleCloser> handle(mpg123_new(nullptr, &error));
    if (!handle) {
        throw Mp3DecodeError(mpg123_plain_strerror(error));
    }
    // Float output at the file's own rate and channel count.
    mpg123_param(handle.get(), MPG123_ADD_FLAGS, MPG123_FORCE_FLOAT | MPG123_QUIET, 0.0);
    mpg123_format_none(handle.get());
    for (long rate : {8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L}) {
        mpg123_format(handle.get(), rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    }
    if (mpg123_open(handle.get(), path.c_str()) != MPG123_OK) {
        throw Mp3DecodeError(mpg123_strerror(handle.get()));
    }
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat(handle.get(), &rate, &channels, &encoding) != MPG123_OK ||
        encoding != MPG123_ENC_FLOAT_32 || channels <= 0 || rate <= 0) {
        throw Mp3DecodeError("The file holds no mp3 audio");
    }
    // Only the format just found stays allowed, so the samples gathered below share one rate and
    // channel count.
    mpg123_format_none(handle.get());
    mpg123_format(handle.get(), rate, channels, encoding);

    DecodedSound sound;
    sound.rate = static_cast<std::uint32_t>(rate);
    sound.channels = static_cast<std::uint32_t>(channels);
    const std::size_t maximumSamples = maximumFrames * sound.channels;
    std::vector<unsigned char> block(16384);
    for (;;) {
        std::size_t done = 0;
        const int status = mpg123_read(handle.get(), block.data(), block.size(), &done);
        const std::size_t samples = done / sizeof(float);
        // Cannot wrap below zero, because the loop ends once the size reaches the limit. For
        // 480000 stereo frames that is 960000 samples; a full block adds at most 4096.
        const std::size_t room = maximumSamples - sound.interleaved.size();
        const std::size_t kept = samples < room ? samples : room;
        const auto* floats = reinterpret_cast<const float*>(block.data());
        // Kept before the status is looked at, because a read may deliver samples together with
        // MPG123_DONE.
        sound.interleaved.insert(sound.interleaved.end(), floats, floats + kept);
        if (status == MPG123_DONE || sound.interleaved.size() >= maximumSamples) {
            break;
        }
        if (status != MPG123_OK && status != MPG123_NEW_FORMAT) {
            throw Mp3DecodeError(mpg123_strerror(handle.get()));
        }
    }
    if (sound.interleaved.empty()) {
        throw Mp3DecodeError("The file holds no mp3 audio");
    }
    // Whole frames only.
    sound.interleaved.resize(sound.frameCount() * sound.channels);
    return sound;
}

}  // namespace dictova
