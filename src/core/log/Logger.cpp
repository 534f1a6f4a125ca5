/*
 * Formats each log call into one redacted message, offers it to the installed sinks and then,
 * unless a sink replaces the output, sends it to the systemd journal or, failing that, to a
 * fallback stream. Logger::write drives that path on the calling thread, through deliverToSinks
 * and then output. The shared state is the sink registry, guarded by a shared mutex, plus atomics
 * for the privacy switch and the test hooks. These may change while other threads log; a record
 * uses the values loaded as it passes.
 */
#include "core/log/Logger.h"

#include <sys/uio.h>
#include <systemd/sd-journal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <shared_mutex>

#include "core/common/Immortal.h"
#include "core/log/LogFormatter.h"

namespace dictova {

std::string_view logLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::debug:
            return "debug";
        case LogLevel::info:
            return "info";
        case LogLevel::notice:
            return "notice";
        case LogLevel::error:
            return "error";
        case LogLevel::fault:
            return "fault";
    }
    // Reached only by a value outside the enumerators, such as a cast integer. It is treated as a
    // notice, in step with the 5 that journalPriority returns for the same case.
    return "notice";
}

int journalPriority(LogLevel level) {
    // syslog priorities; a fault is more than an error but does not take the
    // machine down, so it stops at "critical".
    switch (level) {
        case LogLevel::debug:
            return 7;
        case LogLevel::info:
            return 6;
        case LogLevel::notice:
            return 5;
        case LogLevel::error:
            return 3;
        case LogLevel::fault:
            return 2;
    }
    return 5;
}

namespace {

// -1: not read yet.
std::atomic<int> privateLogging{-1};

struct SinkEntry {
    LogSinkId id;
    LogSink sink;
    bool replacesOutput;
};

// The mutex guards `entries` and `nextId`. `count` mirrors entries.size() and is stored only while
// the mutex is held exclusively, so that deliverToSinks can test it without locking.
struct Sinks {
    std::shared_mutex mutex;
    std::vector<SinkEntry> entries;
    // Ids only count up and are not handed out again, so removing a sink twice cannot hit one
    // added later.
    LogSinkId nextId = 1;
    std::atomic<int> count{0};
};

Sinks& sinks() {
    static Immortal<Sinks> instance;
    return instance.get();
}

// Returns true when a sink asked to be the only output.
bool deliverToSinks(const LogRecord& record) {
    Sinks& s = sinks();
    // Without sinks a log call takes no lock here. A record that races with addLogSink may miss
    // the new sink.
    if (s.count.load(std::memory_order_acquire) == 0) {
        return false;
    }
    // Held while the sinks run, so a sink is never called after removeLogSink
    // returned. A sink must therefore not log itself.
    std::shared_lock lock(s.mutex);
    bool replaced = false;
    for (const SinkEntry& entry : s.entries) {
        entry.sink(record);
        // A replacing sink does not end the loop: the sinks after it still get the record, and
        // only the journal and the fallback are skipped.
        replaced = replaced || entry.replacesOutput;
    }
    return replaced;
}

int sendToJournal(std::span<const std::string> fields) {
    std::array<iovec, 8> vectors{};
    // The array bounds the send at eight fields, and later ones would be dropped; journalFields
    // makes four.
    const std::size_t count = std::min(fields.size(), vectors.size());
    for (std::size_t i = 0; i < count; ++i) {
        // iovec has no const pointer, but the journal only reads the bytes. They are not copied
        // here, so `fields` has to outlive the send.
        vectors[i].iov_base = const_cast<char*>(fields[i].data());
        vectors[i].iov_len = fields[i].size();
    }
    return sd_journal_sendv(vectors.data(), static_cast<int>(count));
}

std::atomic<log_output::JournalSender> journalSender{nullptr};
std::atomic<int> journalAvailableOverride{-1};
std::atomic<std::FILE*> fallbackStream{nullptr};
std::mutex fallbackMutex;

bool journalAvailable() {
    // Looked at before the cached socket check, so a test can still change the answer after the
    // real one has been found.
    const int forced = journalAvailableOverride.load(std::memory_order_relaxed);
    if (forced >= 0) {
        return forced == 1;
    }
    // The socket is where sd_journal_send writes. Without it the send reports
    // success and drops the message, so its absence has to be checked here;
    // once, since a journal does not come and go while we run.
    static const bool socketExists = ::access("/run/systemd/journal/socket", F_OK) == 0;
    return socketExists;
}

void writeFallback(const LogRecord& record) {
    // Built before the lock is taken, to keep formatting out of the critical section. Two threads
    // may therefore write their lines slightly out of time order.
    const std::string line =
        log_output::fallbackLine(record.level, record.category, record.message);
    std::FILE* stream = fallbackStream.load(std::memory_order_acquire);
    if (stream == nullptr) {
        stream = stderr;
    }
    // One write per line under a lock, so lines from several threads never mix.
    std::lock_guard lock(fallbackMutex);
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fflush(stream);
}

void output(const LogRecord& record) {
    if (journalAvailable()) {
        const std::vector<std::string> fields = log_output::journalFields(
            record.level, record.subsystem, record.category, record.message);
        log_output::JournalSender sender = journalSender.load(std::memory_order_acquire);
        // A negative result falls through to the fallback stream, just as a missing journal does,
        // so a refused message still appears somewhere.
        const int result = sender ? sender(fields) : sendToJournal(fields);
        if (result >= 0) {
            return;
        }
    }
    writeFallback(record);
}

}  // namespace

Logger::Logger(std::string_view subsystem, std::string_view category)
    : subsystem_(subsystem), category_(category) {}

void Logger::write(LogLevel level, std::string_view fmt, std::span<const LogArgument> args) const {
    // Formatted once, whatever the level, so the sinks and the output see the same redacted text.
    // The record holds only views, so this local must live until both are done.
    const std::string message = formatLogMessage(fmt, args, privateLoggingEnabled());
    const LogRecord record{level, subsystem_, category_, message};
    if (deliverToSinks(record)) {
        return;
    }
    output(record);
}

bool privateLoggingEnabled() {
    int state = privateLogging.load(std::memory_order_relaxed);
    if (state < 0) {
        const char* value = std::getenv("DICTOVA_LOG_PRIVATE");
        // Only the exact text "1" reveals private values; an unset variable or "true" keeps them
        // hidden.
        state = value != nullptr && std::string_view(value) == "1" ? 1 : 0;
        int expected = -1;
        // A test may have set it in the meantime; its choice wins.
        if (!privateLogging.compare_exchange_strong(expected, state, std::memory_order_relaxed)) {
            // A failed exchange stores the current value in `expected`: if a test set 1 after the
            // load above, 1 is used here even though the environment gave 0.
            state = expected;
        }
    }
    return state == 1;
}

void setPrivateLoggingEnabled(bool enabled) {
    // Called before the first query, this also keeps the environment variable from being read at
    // all.
    privateLogging.store(enabled ? 1 : 0, std::memory_order_relaxed);
}

LogSinkId addLogSink(LogSink sink, bool replacesOutput) {
    Sinks& s = sinks();
    std::unique_lock lock(s.mutex);
    const LogSinkId id = s.nextId++;
    s.entries.push_back(SinkEntry{id, std::move(sink), replacesOutput});
    s.count.store(static_cast<int>(s.entries.size()), std::memory_order_release);
    return id;
}

// Waits for deliveries in progress, which hold the mutex shared. Neither this nor addLogSink may
// be called from inside a sink, as the exclusive lock would wait for that same delivery. An
// unknown id removes nothing.
void removeLogSink(LogSinkId id) {
    Sinks& s = sinks();
    std::unique_lock lock(s.mutex);
    std::erase_if(s.entries, [id](const SinkEntry& entry) { return entry.id == id; });
    s.count.store(static_cast<int>(s.entries.size()), std::memory_order_release);
}

namespace log_output {

std::vector<std::string> journalFields(LogLevel level, std::string_view subsystem,
                                       std::string_view category, std::string_view message) {
    std::vector<std::string> fields;
    fields.reserve(4);
    fields.push_back(std::string("MESSAGE=").append(message));
    fields.push_back("PRIORITY=" + std::to_string(journalPriority(level)));
    // The journal's standard field for a program's name, the one `journalctl -t` matches.
    fields.push_back(std::string("SYSLOG_IDENTIFIER=").append(subsystem));
    fields.push_back(std::string("CATEGORY=").append(category));
    return fields;
}

std::string fallbackLine(LogLevel level, std::string_view category, std::string_view message) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    ::localtime_r(&now.tv_sec, &local);
    char time[96];
    // Dividing truncates, so 999999999 ns prints as .999 and the milliseconds never reach four
    // digits.
    std::snprintf(time, sizeof time, "%04d-%02d-%02d %02d:%02d:%02d.%03ld", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  now.tv_nsec / 1000000);
    std::string line;
    // The fixed parts need 35 characters with a four-digit year: 23 for the time, 6 for the
    // longest level name, 6 for spaces, brackets and the newline.
    line.reserve(48 + category.size() + message.size());
    line.append(time).append(" ").append(logLevelName(level)).append(" [");
    line.append(category).append("] ").append(message).append("\n");
    return line;
}

void setJournalSenderForTesting(JournalSender sender) {
    journalSender.store(sender, std::memory_order_release);
}

void setJournalAvailableForTesting(int available) {
    journalAvailableOverride.store(available, std::memory_order_relaxed);
}

void setFallbackStreamForTesting(std::FILE* stream) {
    fallbackStream.store(stream, std::memory_order_release);
}

}  // namespace log_output

}  // namespace dictova
