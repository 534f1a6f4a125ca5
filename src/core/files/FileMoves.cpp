/*
 * Moves and copies files, refusing a destination name that is already taken. A move tries a rename
 * first and turns to copy and delete only when the paths lie on different file systems. The copy
 * fills a hidden temporary file, flushes it and gives it the final name through the same
 * no-replace rename, so a half-written file does not appear under that name. The destination's
 * folder is synced last, since the new name is an entry in it.
 */
#include "core/files/FileMoves.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

namespace dictova::FileMoves {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const char* what, const fs::path& p1, const fs::path& p2, int error) {
    throw fs::filesystem_error(what, p1, p2, std::error_code(error, std::generic_category()));
}

[[noreturn]] void fail(const char* what, const fs::path& p1, int error) {
    throw fs::filesystem_error(what, p1, std::error_code(error, std::generic_category()));
}

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_;
};

// Makes a rename durable; a failure here does not undo the rename, so it is not reported.
void syncDirectory(const fs::path& directory) {
    int fd =
        ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void writeAll(int fd, const char* data, size_t size, const fs::path& path) {
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("cannot write", path, errno);
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
}

}  // namespace

void renameNoReplace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return;
    }
    int error = errno;
    // These two can mean that the flag or the call is unsupported; others, such as EEXIST for a
    // taken name, go to the caller with their code.
    if (error != EINVAL && error != ENOSYS) {
        fail("cannot move", from, to, error);
    }
    // File systems without RENAME_NOREPLACE: a hard link fails on an existing name too.
    if (::link(from.c_str(), to.c_str()) != 0) {
        fail("cannot move", from, to, errno);
    }
    if (::unlink(from.c_str()) != 0) {
        // Saved first, because the rollback's unlink may overwrite errno. The rollback drops the
        // new link so the file does not stay under both names.
        error = errno;
        ::unlink(to.c_str());
        fail("cannot move", from, to, error);
    }
}

void copyFileNoReplace(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link at the destination counts as taken
    // too.
    if (fs::exists(fs::symlink_status(to, ec))) {
        fail("cannot copy", from, to, EEXIST);
    }
    FileDescriptor source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (source.get() < 0) {
        fail("cannot copy", from, to, errno);
    }
    struct stat info {};
    if (::fstat(source.get(), &info) != 0) {
        fail("cannot copy", from, to, errno);
    }
    if (!S_ISREG(info.st_mode)) {
        fail("cannot copy", from, to, EINVAL);
    }

    // In the destination's own folder, so the final rename stays within one file system: a.wav
    // gives .a.wav.partial-XXXXXX.
    std::string pattern =
        (to.parent_path() / ("." + to.filename().string() + ".partial-XXXXXX")).string();
    // mkostemp writes the chosen name over the X's, so it needs a writable, null-terminated
    // buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    FileDescriptor temp(::mkostemp(name.data(), O_CLOEXEC));
    if (temp.get() < 0) {
        fail("cannot copy", from, to, errno);
    }
    const fs::path tempPath(name.data());
    try {
        std::vector<char> buffer(1 << 20);
        for (;;) {
            ssize_t got = ::read(source.get(), buffer.data(), buffer.size());
            if (got < 0) {
                if (errno == EINTR) {
                    continue;
                }
                fail("cannot copy", from, to, errno);
            }
            if (got == 0) {
                break;
            }
            writeAll(temp.get(), buffer.data(), static_cast<size_t>(got), tempPath);
        }
        ::fchmod(temp.get(), info.st_mode & 07777);
        // The contents must reach the disk before the rename, or a crash could leave the final
        // name on incomplete data.
        if (::fsync(temp.get()) != 0) {
            fail("cannot copy", from, to, errno);
        }
        // release() keeps the destructor from closing the same number again.
        if (::close(temp.release()) != 0) {
            fail("cannot copy", from, to, errno);
        }
        // Also catches a destination created since the check at the top.
        renameNoReplace(tempPath, to);
    } catch (...) {
        ::unlink(tempPath.c_str());
        throw;
    }
    syncDirectory(to.parent_path());
}

void moveFileNoReplace(const fs::path& from, const fs::path& to) {
    try {
        renameNoReplace(from, to);
        syncDirectory(to.parent_path());
        return;
    } catch (const fs::filesystem_error& error) {
        // fail() keeps the errno in the exception, so EXDEV arrives here as cross_device_link.
        if (error.code() != std::errc::cross_device_link) {
            throw;
        }
    }
    copyFileNoReplace(from, to);
    // The recording is safe at its destination now; a source that cannot be removed is only
    // a stray copy in a temporary folder.
    std::error_code ignored;
    fs::remove(from, ignored);
}

}  // namespace dictova::FileMoves
