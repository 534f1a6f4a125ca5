#pragma once

#include <filesystem>
#include <string_view>
#include <utility>

namespace dictova {

// Owns one open file descriptor and closes it when it goes.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();

    int get() const { return fd_; }
    // Hands the descriptor over, for a close() whose result matters.
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

// Writes all of `data`, retrying short and interrupted writes. Throws
// std::filesystem::filesystem_error naming `path`.
void writeAll(int fd, std::string_view data, const std::filesystem::path& path);

// Makes a rename in `directory` durable. A failure does not undo the rename, so it
// is not reported.
void syncDirectory(const std::filesystem::path& directory);

}  // namespace dictova
