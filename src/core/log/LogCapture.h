#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/log/Logger.h"

namespace dictova {

// A formatted log line kept by a LogCapture.
struct CapturedLogLine {
    LogLevel level;
    std::string subsystem;
    std::string category;
    std::string message;
};

// Collects every log line written, from any thread, while it exists:
//
//     LogCapture capture;
//     runTheCodeUnderTest();
//     EXPECT_TRUE(capture.contains("Loaded model"));
//
// Messages are kept as they would be written, so private values read
// "<private>" unless private logging is on (see ScopedPrivateLogging).
class LogCapture {
  public:
    enum class Output { kept, silenced };

    // `silenced` keeps the lines out of the journal and stderr while capturing.
    explicit LogCapture(Output output = Output::kept);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<CapturedLogLine> records() const;
    std::vector<std::string> lines() const;                           // messages, in order
    std::vector<std::string> lines(std::string_view category) const;  // of one category
    bool contains(std::string_view fragment) const;                   // some message contains it
    bool contains(std::string_view category, std::string_view fragment) const;
    bool contains(LogLevel level, std::string_view category, std::string_view fragment) const;
    std::size_t count(std::string_view fragment) const;  // messages that contain it
    void clear();

  private:
    mutable std::mutex mutex_;
    std::vector<CapturedLogLine> records_;
    LogSinkId id_ = 0;
};

// Turns private logging on or off for a scope and restores the previous value.
class ScopedPrivateLogging {
  public:
    explicit ScopedPrivateLogging(bool enabled) : previous_(privateLoggingEnabled()) {
        setPrivateLoggingEnabled(enabled);
    }
    ~ScopedPrivateLogging() { setPrivateLoggingEnabled(previous_); }
    ScopedPrivateLogging(const ScopedPrivateLogging&) = delete;
    ScopedPrivateLogging& operator=(const ScopedPrivateLogging&) = delete;

  private:
    bool previous_;
};

}  // namespace dictova
