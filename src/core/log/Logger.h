#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/log/LogArgument.h"

namespace dictova {

// Levels of the unified log, lowest first. `notice` is the default level.
enum class LogLevel : std::uint8_t { debug, info, notice, error, fault };

std::string_view logLevelName(LogLevel level);  // "debug", "info", "notice", "error", "fault"
int journalPriority(LogLevel level);            // syslog priority: 7, 6, 5, 3, 2

// One formatted message as it leaves a logger. The views are valid only during
// the call that hands the record over.
struct LogRecord {
    LogLevel level;
    std::string_view subsystem;
    std::string_view category;
    std::string_view message;  // already formatted and redacted
};

// A logger for one subsystem and category. It keeps nothing but those two
// names, so it can be shared between threads freely; every call writes one
// record to the journal (or stderr) and to the installed sinks.
class Logger {
  public:
    Logger(std::string_view subsystem, std::string_view category);

    const std::string& subsystem() const { return subsystem_; }
    const std::string& category() const { return category_; }

    template <class... A>
    void log(LogLevel level, std::string_view fmt, const A&... args) const {
        const std::array<LogArgument, sizeof...(A)> list{makeLogArgument(args)...};
        write(level, fmt, list);
    }
    template <class... A>
    void debug(std::string_view fmt, const A&... args) const {
        log(LogLevel::debug, fmt, args...);
    }
    template <class... A>
    void info(std::string_view fmt, const A&... args) const {
        log(LogLevel::info, fmt, args...);
    }
    template <class... A>
    void notice(std::string_view fmt, const A&... args) const {
        log(LogLevel::notice, fmt, args...);
    }
    template <class... A>
    void error(std::string_view fmt, const A&... args) const {
        log(LogLevel::error, fmt, args...);
    }
    template <class... A>
    void fault(std::string_view fmt, const A&... args) const {
        log(LogLevel::fault, fmt, args...);
    }

    void write(LogLevel level, std::string_view fmt, std::span<const LogArgument> args) const;

  private:
    std::string subsystem_;
    std::string category_;
};

// Whether private values are written in the clear. Read once from
// DICTOVA_LOG_PRIVATE ("1" turns it on); tests may change it.
bool privateLoggingEnabled();
void setPrivateLoggingEnabled(bool enabled);

// Sinks receive every record in addition to the normal output (or instead of
// it, when `replacesOutput`). Used by tests to check what a component logs.
using LogSink = std::function<void(const LogRecord&)>;
using LogSinkId = std::uint64_t;
LogSinkId addLogSink(LogSink sink, bool replacesOutput = false);
void removeLogSink(LogSinkId id);

namespace log_output {

// The fields of one journal entry, "NAME=value" each, in the order sent.
std::vector<std::string> journalFields(LogLevel level, std::string_view subsystem,
                                       std::string_view category, std::string_view message);

// The line written to stderr when no journal takes the message:
// "2025-03-01 14:05:09.123 notice [App] message".
std::string fallbackLine(LogLevel level, std::string_view category, std::string_view message);

// Hooks for tests. A sender returns 0 on success or a negative errno, as
// sd_journal_sendv does; nullptr restores the real one.
using JournalSender = int (*)(std::span<const std::string> fields);
void setJournalSenderForTesting(JournalSender sender);
// Decides whether the journal counts as reachable: -1 asks the system (its
// socket exists), 0 no, 1 yes.
void setJournalAvailableForTesting(int available);
// Where fallback lines go; nullptr restores stderr.
void setFallbackStreamForTesting(std::FILE* stream);

}  // namespace log_output

}  // namespace dictova
