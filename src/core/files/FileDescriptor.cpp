/*
 * Closes owned descriptors, writes whole buffers and flushes directories to disk on top of the raw
 * POSIX calls.
 */
#include "core/files/FileDescriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace dictova {

FileDescriptor::~FileDescriptor() {
    // Negative means nothing to close: a failed open, or a descriptor given away by release().
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void writeAll(int fd, std::string_view data, const std::filesystem::path& path) {
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::filesystem::filesystem_error(
                "cannot write", path, std::error_code(errno, std::generic_category()));
        }
        // A short write of 4 out of 10 bytes leaves 6 for the next round.
        data.remove_prefix(static_cast<std::size_t>(written));
    }
}

void syncDirectory(const std::filesystem::path& directory) {
    FileDescriptor fd(
        ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) {
        ::fsync(fd.get());
    }
}

}  // namespace dictova
