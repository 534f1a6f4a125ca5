/*
 * Records formatted log lines in memory by registering a sink for the lifetime of the object. The
 * sink appends under the mutex, and the queries take the same mutex, so lines may arrive from
 * other threads while a caller inspects them.
 */
#include "core/log/LogCapture.h"

#include <algorithm>

namespace dictova {

LogCapture::LogCapture(Output output) {
    // The sink holds `this`, so the object must stay at one address while registered; copying is
    // deleted for that reason too.
    id_ = addLogSink(
        [this](const LogRecord& record) {
            std::lock_guard lock(mutex_);
            // The fields are copied into strings so that a kept line does not depend on the record
            // passed to the sink.
            records_.push_back(CapturedLogLine{record.level, std::string(record.subsystem),
                                               std::string(record.category),
                                               std::string(record.message)});
        },
        output == Output::silenced);
}

LogCapture::~LogCapture() {
    // Runs before the members are destroyed, so the sink is removed while the mutex and the vector
    // still exist.
    removeLogSink(id_);
}

// Returns a copy, which the caller can walk without holding the lock.
std::vector<CapturedLogLine> LogCapture::records() const {
    std::lock_guard lock(mutex_);
    return records_;
}

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> result;
    result.reserve(records_.size());
    for (const CapturedLogLine& record : records_) {
        result.push_back(record.message);
    }
    return result;
}

std::vector<std::string> LogCapture::lines(std::string_view category) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> result;
    for (const CapturedLogLine& record : records_) {
        if (record.category == category) {
            result.push_back(record.message);
        }
    }
    return result;
}

// Takes no lock itself: count() does, and locking the non-recursive mutex twice would deadlock.
bool LogCapture::contains(std::string_view fragment) const {
    return count(fragment) > 0;
}

// Both conditions must hold for the same record. An empty fragment matches every message of the
// category.
bool LogCapture::contains(std::string_view category, std::string_view fragment) const {
    std::lock_guard lock(mutex_);
    return std::any_of(records_.begin(), records_.end(), [&](const CapturedLogLine& record) {
        return record.category == category && record.message.find(fragment) != std::string::npos;
    });
}

bool LogCapture::contains(LogLevel level, std::string_view category,
                          std::string_view fragment) const {
    std::lock_guard lock(mutex_);
    return std::any_of(records_.begin(), records_.end(), [&](const CapturedLogLine& record) {
        return record.level == level && record.category == category &&
               record.message.find(fragment) != std::string::npos;
    });
}

std::size_t LogCapture::count(std::string_view fragment) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(records_.begin(), records_.end(), [&](const CapturedLogLine& record) {
            return record.message.find(fragment) != std::string::npos;
        }));
}

void LogCapture::clear() {
    std::lock_guard lock(mutex_);
    records_.clear();
}

}  // namespace dictova
