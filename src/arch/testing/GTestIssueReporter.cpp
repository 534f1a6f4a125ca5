// Turns every reported issue into a failure of the running test.
#include <gtest/gtest.h>

#include "arch/IssueReporting.h"

namespace {

const bool installed = [] {
    dictova::setTesting(true);
    dictova::setIssueReporter([](const dictova::Issue& issue) {
        ADD_FAILURE_AT(issue.file.c_str(), static_cast<int>(issue.line)) << issue.text();
    });
    return true;
}();

}  // namespace
