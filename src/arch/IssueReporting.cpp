/*
 * Routes reported mistakes to one process-wide reporter, or to the application log while none is
 * installed. The reporter and the testing flag share a single slot guarded by one mutex. A capture
 * swaps itself in as the reporter at construction and puts the earlier one back at destruction, so
 * captures that overlap must end in the reverse order of their start.
 */
#include "arch/IssueReporting.h"

#include <cstdlib>
#include <string_view>

#include "core/log/DictovaLog.h"

namespace dictova {
namespace {

bool testingFromEnvironment() {
    const char* flag = std::getenv("DICTOVA_TESTING");
    return flag && std::string_view(flag) != "" && std::string_view(flag) != "0";
}

struct ReporterSlot {
    std::mutex mutex;
    IssueReporter reporter;
    bool testing = testingFromEnvironment();
};

ReporterSlot& slot() {
    static ReporterSlot instance;
    return instance;
}

}  // namespace

void reportIssue(std::string message, std::source_location where) {
    reportIssue(std::move(message), {}, where);
}

void reportIssue(std::string message, std::string privateDetail, std::source_location where) {
    IssueReporter reporter;
    {
        // The copy lets the reporter run with the mutex released, so it can itself report an issue
        // or swap the reporter without deadlock.
        std::lock_guard lock(slot().mutex);
        reporter = slot().reporter;
    }
    Issue issue{std::move(message), std::move(privateDetail), where.file_name(), where.line()};
    if (reporter) {
        reporter(issue);
    } else if (issue.privateDetail.empty()) {
        DictovaLog::app().error("%{public}s (%{public}s:%u)", issue.message, issue.file,
                                issue.line);
    } else {
        DictovaLog::app().error("%{public}s: %{private}s (%{public}s:%u)", issue.message,
                                issue.privateDetail, issue.file, issue.line);
    }
}

IssueReporter setIssueReporter(IssueReporter reporter) {
    std::lock_guard lock(slot().mutex);
    // After the swap the parameter holds the replaced reporter, empty if none was installed.
    std::swap(slot().reporter, reporter);
    return reporter;
}

bool isTesting() {
    std::lock_guard lock(slot().mutex);
    return slot().testing;
}

void setTesting(bool testing) {
    std::lock_guard lock(slot().mutex);
    // The environment outranks the argument: with DICTOVA_TESTING=1, setTesting(false) still
    // leaves the flag true.
    slot().testing = testing || testingFromEnvironment();
}

IssueCapture::IssueCapture() {
    previous_ = setIssueReporter([this](const Issue& issue) {
        std::lock_guard lock(mutex_);
        messages_.push_back(issue.text());
    });
}

IssueCapture::~IssueCapture() {
    setIssueReporter(std::move(previous_));
}

std::vector<std::string> IssueCapture::messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

void IssueCapture::clear() {
    std::lock_guard lock(mutex_);
    messages_.clear();
}

}  // namespace dictova
