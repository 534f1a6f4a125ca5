/*
 * Creates a new WAV file and appends float frames to it through libsndfile. The constructor opens
 * the descriptor itself, to choose the flags and mode, and then hands it to the library; close()
 * ends the file, after which write() returns false.
 */
#include "platform/audio/WavFileWriter.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace dictova {

WavFileWriter::WavFileWriter(const std::filesystem::path& path, std::uint32_t rate,
                             std::uint32_t channels)
    : channels_(channels) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw WavFileError("Could not create " + path.string() + ": " + std::strerror(errno));
    }
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = static_cast<int>(channels);
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    // SF_TRUE passes the descriptor to libsndfile, so sf_close() closes it too.
    file_ = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (file_ == nullptr) {
        const std::string reason = sf_strerror(nullptr);
        ::close(fd);
        throw WavFileError("Could not write " + path.string() + ": " + reason);
    }
}

WavFileWriter::~WavFileWriter() {
    close();
}

bool WavFileWriter::write(std::span<const float> interleaved) {
    if (file_ == nullptr || channels_ == 0) {
        return false;
    }
    // Whole frames only: 960 samples in stereo are 480 frames. Callers should pass a multiple of
    // the channel count.
    const auto frames = static_cast<sf_count_t>(interleaved.size() / channels_);
    return sf_writef_float(file_, interleaved.data(), frames) == frames;
}

void WavFileWriter::close() {
    if (file_ != nullptr) {
        sf_close(file_);
        // The null pointer makes a second close(), such as the destructor's, do nothing.
        file_ = nullptr;
    }
}

}  // namespace dictova
