// Programming mistakes that must not crash a running program but must fail a
// test: an unimplemented client operation, a store driven off the main thread,
// a test store whose expectations do not hold. They all go through one reporter
// so a test run can turn them into failures and the application into log lines.
#pragma once

#include <functional>
#include <mutex>
#include <source_location>
#include <string>
#include <vector>

namespace dictova {

struct Issue {
    std::string message;
    // Foreign text (an error's description) that the log keeps private.
    std::string privateDetail;
    std::string file;
    unsigned line = 0;

    // The message with its detail, as tests see it.
    std::string text() const {
        return privateDetail.empty() ? message : message + ": " + privateDetail;
    }
};

using IssueReporter = std::function<void(const Issue&)>;

// Hands the issue to the installed reporter; without one it is logged as an error
// (category "App").
void reportIssue(std::string message, std::source_location where = std::source_location::current());
void reportIssue(std::string message, std::string privateDetail,
                 std::source_location where = std::source_location::current());

// Installs `reporter` for the whole process and returns the one it replaces.
IssueReporter setIssueReporter(IssueReporter reporter);

// The test-environment detector: true inside a test executable (one that links
// dictova_arch_testing) or when DICTOVA_TESTING is set to anything but "" or "0".
bool isTesting();
void setTesting(bool testing);

// Collects every issue reported while it lives instead of passing it on, so a
// test can check that a failure was reported without failing itself.
class IssueCapture {
  public:
    IssueCapture();
    ~IssueCapture();
    IssueCapture(const IssueCapture&) = delete;
    IssueCapture& operator=(const IssueCapture&) = delete;

    std::vector<std::string> messages() const;
    void clear();

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> messages_;
    IssueReporter previous_;
};

}  // namespace dictova
