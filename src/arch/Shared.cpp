#include "arch/Shared.h"

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "arch/IssueReporting.h"
#include "core/common/ErrorCause.h"
#include "core/files/AppFiles.h"
#include "core/files/FileDescriptor.h"
#include "core/log/DictovaLog.h"

namespace dictova {
namespace detail {
namespace {

namespace fs = std::filesystem;

// A burst of changes (a slider drag, a history trim after a dictation) becomes one
// write when it settles within this window.
constexpr auto coalescingWindow = std::chrono::milliseconds(100);

// Past this size a written document's memory is handed back to the system right away.
constexpr std::size_t largeDocument = 4 * 1024 * 1024;

// A document that could not be written (a full disk, a read-only folder) is tried again this
// often until it is on disk.
constexpr auto retryInterval = std::chrono::seconds(5);

std::system_error errnoError(const std::string& what) {
    return std::system_error(errno, std::generic_category(), what);
}

// ".transcription_history.json.tmp-" for "transcription_history.json"; the writer's process id
// follows.
std::string temporaryPrefix(const fs::path& file) {
    return "." + file.filename().string() + ".tmp-";
}

// A writer killed in the middle of a write leaves its temporary file, a whole copy of the
// document, behind. Those of our own naming whose process is gone are removed before the
// document is first read; one whose process still runs may be a write in progress.
void removeLeftoverTemporaries(const fs::path& file) {
    const std::string prefix = temporaryPrefix(file);
    std::error_code ec;
    for (fs::directory_iterator it(file.parent_path(), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(prefix) || name.size() == prefix.size() ||
            name.size() - prefix.size() > 9) {
            continue;
        }
        const std::string digits = name.substr(prefix.size());
        if (digits.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const auto pid = static_cast<pid_t>(std::stol(digits));
        if (pid <= 0 || pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) {
            continue;
        }
        if (::unlink(it->path().c_str()) == 0) {
            DictovaLog::app().info("Removed %{public}s, left by a writer that stopped mid-write",
                                   name);
        }
    }
}

// A document being written. Its bytes go to a temporary file of the same folder, which replaces
// the document in a single rename once it is complete and on disk, so a crash at any moment
// leaves either the old or the new document. Given up before that, the temporary file goes.
class AtomicFileWriter {
  public:
    explicit AtomicFileWriter(fs::path file)
        : file_(std::move(file)),
          folder_(file_.parent_path()),
          temporary_(folder_ / (temporaryPrefix(file_) + std::to_string(::getpid()))) {}

    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    ~AtomicFileWriter() {
        if (out_) {
            out_.reset();
            ::unlink(temporary_.c_str());
        }
    }

    // The temporary file is made with the first bytes, so a document that cannot be encoded
    // leaves the folder untouched.
    void write(std::string_view bytes) {
        open();
        writeAll(out_->get(), bytes, temporary_);
        // The disk starts on what is written while the rest is still being made, so that the
        // flush at the end has little left to wait for. Only a request: commit() flushes all.
        ::sync_file_range(out_->get(), static_cast<off_t>(written_),
                          static_cast<off_t>(bytes.size()), SYNC_FILE_RANGE_WRITE);
        written_ += bytes.size();
    }

    void commit() {
        open();
        if (::fsync(out_->get()) != 0) {
            throw errnoError("cannot flush " + temporary_.string());
        }
        const int closed = ::close(out_->release());
        out_.reset();
        if (closed != 0) {
            const auto error = errnoError("cannot flush " + temporary_.string());
            ::unlink(temporary_.c_str());
            throw error;
        }
        if (::rename(temporary_.c_str(), file_.c_str()) != 0) {
            const auto error = errnoError("cannot replace " + file_.string());
            ::unlink(temporary_.c_str());
            throw error;
        }
        syncDirectory(folder_);
    }

  private:
    void open() {
        if (out_) {
            return;
        }
        AppFiles::createPrivateDirectories(folder_);
        // The documents hold what the user dictated: readable by the user alone, whatever the
        // umask says.
        const int fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) {
            throw errnoError("cannot create " + temporary_.string());
        }
        out_.emplace(fd);
        // A user who narrowed the document's permissions further keeps them.
        struct stat existing {};
        if (::stat(file_.c_str(), &existing) == 0) {
            ::fchmod(fd, existing.st_mode & 0600);
        } else {
            ::fchmod(fd, 0600);
        }
    }

    const fs::path file_;
    const fs::path folder_;
    const fs::path temporary_;
    std::optional<FileDescriptor> out_;
    std::size_t written_ = 0;
};

struct FailureObserver {
    std::mutex mutex;
    SharedWriteFailureObserver observer;
};

FailureObserver& failureObserver() {
    static FailureObserver instance;
    return instance;
}

// A document that could not be written: it stays in memory and is tried again; the observer
// hears of it once per run of failures. Returns false, for writeNow.
bool saveFailed(SharedBoxBase& box, const std::string& cause) {
    if (!std::exchange(box.writeFailing, true)) {
        std::lock_guard observerLock(failureObserver().mutex);
        if (failureObserver().observer) {
            failureObserver().observer(*box.file, cause);
        }
    }
    return false;
}

// False when the document could not be written and should be tried again later.
bool writeNow(SharedBoxBase& box) {
    std::lock_guard lock(box.writeMutex);
    if (!box.writable || !box.file) {
        return true;
    }
    std::size_t written = 0;
    try {
        AtomicFileWriter out(*box.file);
        // What the sink throws is a failed write; anything else thrown while the document is
        // made is a value that cannot be encoded.
        std::exception_ptr writeFailure;
        try {
            box.encodeForWrite([&](std::string_view piece) {
                try {
                    out.write(piece);
                    written += piece.size();
                } catch (...) {
                    writeFailure = std::current_exception();
                    throw;
                }
            });
        } catch (const std::exception& error) {
            if (writeFailure) {
                throw;
            }
            // Not saved, as surely as a full disk: the value stays in memory, the user hears of
            // it and it is tried again (what failed may have been passing, such as memory).
            // The document's name is no secret; what the encoder said may quote the value.
            const std::string cause = error.what();
            DictovaLog::app().error("Could not encode %{public}s: %{private}s",
                                    box.file->filename(), cause);
            return saveFailed(box, "cannot be encoded: " + cause);
        }
        out.commit();
    } catch (const std::exception& error) {
        const std::string cause = errorCause(error);
        DictovaLog::app().error("Could not save %{private}s: %{public}s", *box.file, cause);
        return saveFailed(box, cause);
    }
    if (std::exchange(box.writeFailing, false)) {
        DictovaLog::app().notice("Saved %{private}s again", *box.file);
    }
    // A long history's document passed through tens of megabytes of memory, freed again at
    // once: it goes back to the system instead of staying with the process until it ends.
    if (written >= largeDocument) {
        ::malloc_trim(0);
    }
    return true;
}

class SharedWriter {
  public:
    SharedWriter() : thread_([this] { run(); }) {}

    ~SharedWriter() {
        flush();
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    void schedule(const std::shared_ptr<SharedBoxBase>& box) {
        {
            std::lock_guard lock(mutex_);
            if (box->writeScheduled) {
                return;
            }
            box->writeScheduled = true;
            pending_.push_back(box);
        }
        changed_.notify_all();
    }

    // Writes what is pending now, and tries once more what failed before. Returns the documents
    // that are still not written.
    std::vector<std::filesystem::path> flush() {
        std::unique_lock lock(mutex_);
        retryDue();
        if (!pending_.empty() || busy_) {
            flushRequested_ = true;
            changed_.notify_all();
            changed_.wait(lock, [&] { return pending_.empty() && !busy_; });
        }
        std::vector<std::filesystem::path> unwritten;
        for (const auto& box : failed_) {
            unwritten.push_back(*box->file);
        }
        return unwritten;
    }

    // Drops the documents waiting for another try (their values are being forgotten).
    void forgetFailed() {
        std::lock_guard lock(mutex_);
        failed_.clear();
    }

  private:
    using Clock = std::chrono::steady_clock;

    // Moves the documents that failed into the pending ones; with the lock held.
    void retryDue() {
        for (auto& box : failed_) {
            if (!box->writeScheduled) {
                box->writeScheduled = true;
                pending_.push_back(box);
            }
        }
        failed_.clear();
    }

    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (failed_.empty()) {
                changed_.wait(lock, [&] { return stopping_ || !pending_.empty(); });
            } else if (!changed_.wait_until(lock, retryAt_,
                                            [&] { return stopping_ || !pending_.empty(); })) {
                retryDue();
            }
            if (pending_.empty()) {
                return;
            }
            changed_.wait_for(lock, coalescingWindow, [&] { return stopping_ || flushRequested_; });
            std::vector<std::shared_ptr<SharedBoxBase>> batch;
            batch.swap(pending_);
            for (auto& box : batch) {
                // Cleared before the write: a change made while it runs schedules another.
                box->writeScheduled = false;
            }
            busy_ = true;
            lock.unlock();
            std::vector<std::shared_ptr<SharedBoxBase>> failed;
            for (auto& box : batch) {
                if (!writeNow(*box)) {
                    failed.push_back(box);
                }
            }
            batch.clear();
            lock.lock();
            if (!failed.empty()) {
                if (failed_.empty()) {
                    retryAt_ = Clock::now() + retryInterval;
                }
                for (auto& box : failed) {
                    if (std::find(failed_.begin(), failed_.end(), box) == failed_.end()) {
                        failed_.push_back(std::move(box));
                    }
                }
            }
            busy_ = false;
            if (pending_.empty()) {
                flushRequested_ = false;
            }
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::shared_ptr<SharedBoxBase>> pending_;
    // Documents whose last write failed, written again at retryAt_ (or by the next flush).
    std::vector<std::shared_ptr<SharedBoxBase>> failed_;
    Clock::time_point retryAt_;
    bool busy_ = false;
    bool flushRequested_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

SharedWriter& writer() {
    static SharedWriter instance;
    return instance;
}

struct Registry {
    std::mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<SharedBoxBase>> boxes;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

}  // namespace

std::shared_ptr<SharedBoxBase> declareShared(
    const std::string& key, const std::type_info& type,
    const std::function<std::shared_ptr<SharedBoxBase>()>& make) {
    std::lock_guard lock(registry().mutex);
    auto& slot = registry().boxes[key];
    if (!slot) {
        slot = make();
    } else if (slot->type != std::type_index(type)) {
        const std::string message = "Shared value '" + key + "' is declared as " +
                                    demangledTypeName(type) + " but already holds " +
                                    slot->typeName;
        reportIssue(message);
        throw std::logic_error(message);
    }
    return slot;
}

std::string fileKey(const std::filesystem::path& file) {
    return std::filesystem::absolute(file).lexically_normal().string();
}

std::optional<std::string> readSharedDocument(const std::filesystem::path& file, bool& writable) {
    removeLeftoverTemporaries(file);
    // Non-blocking, so that a FIFO or a device at the document's name cannot hold up the start;
    // only a regular file of a sane size is read at all.
    FileDescriptor in(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (in.get() < 0) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        keepUnreadableDocument(file, std::strerror(errno), writable);
        return std::nullopt;
    }
    struct stat status {};
    if (::fstat(in.get(), &status) != 0) {
        keepUnreadableDocument(file, std::strerror(errno), writable);
        return std::nullopt;
    }
    if (!S_ISREG(status.st_mode)) {
        keepUnreadableDocument(file, "not a regular file", writable);
        return std::nullopt;
    }
    const std::string tooLarge =
        "larger than " + std::to_string(maximumDocumentSize / (1024 * 1024)) + " MB";
    if (static_cast<std::uint64_t>(status.st_size) > maximumDocumentSize) {
        keepUnreadableDocument(file, tooLarge, writable);
        return std::nullopt;
    }
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(status.st_size));
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            keepUnreadableDocument(file, std::strerror(errno), writable);
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
        // A file that grows while it is read is held to the same bound.
        if (bytes.size() > maximumDocumentSize) {
            keepUnreadableDocument(file, tooLarge, writable);
            return std::nullopt;
        }
    }
    if (bytes.empty()) {
        return std::nullopt;
    }
    return bytes;
}

void keepUnreadableDocument(const std::filesystem::path& file, const std::string& reason,
                            bool& writable) {
    const auto unixTime = std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    const std::string base = file.stem().string() + ".unreadable-" + std::to_string(unixTime);
    std::filesystem::path aside = file.parent_path() / (base + file.extension().string());
    // Two failures within one second must not overwrite the first kept copy.
    for (int n = 1; ::access(aside.c_str(), F_OK) == 0; ++n) {
        aside = file.parent_path() / (base + "-" + std::to_string(n) + file.extension().string());
    }
    if (::rename(file.c_str(), aside.c_str()) == 0) {
        DictovaLog::app().error(
            "Could not read %{private}s (%{private}s); kept it as %{public}s and started from "
            "the defaults",
            file, reason, aside.filename());
        return;
    }
    const int moveError = errno;
    writable = false;
    DictovaLog::app().error(
        "Could not read %{private}s (%{private}s) and could not move it aside (%{public}s); "
        "changes to it will not be saved",
        file, reason, std::strerror(moveError));
}

void scheduleSharedWrite(const std::shared_ptr<SharedBoxBase>& box) {
    writer().schedule(box);
}

}  // namespace detail

void setSharedWriteFailureObserver(SharedWriteFailureObserver observer) {
    std::lock_guard lock(detail::failureObserver().mutex);
    detail::failureObserver().observer = std::move(observer);
}

std::vector<std::filesystem::path> flushSharedWrites() {
    return detail::writer().flush();
}

void resetSharedValuesForTesting() {
    flushSharedWrites();
    detail::writer().forgetFailed();
    std::lock_guard lock(detail::registry().mutex);
    detail::registry().boxes.clear();
}

}  // namespace dictova
