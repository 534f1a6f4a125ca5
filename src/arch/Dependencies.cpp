#include "arch/Dependencies.h"

#include "arch/IssueReporting.h"
#include "arch/TestClock.h"

namespace dictova {

namespace detail {
void reportMissingLiveValue(std::string_view key) {
    reportIssue("No live value registered for dependency '" + std::string(key) + "'");
}
}  // namespace detail

Dependencies::Dependencies(Context context) : context_(context) {
    if (context == Context::test) {
        clock_ = std::make_shared<TestClock>();
    } else {
        clock_ = std::make_shared<ContinuousClock>();
    }
}

Dependencies Dependencies::live() {
    return Dependencies(Context::live);
}
Dependencies Dependencies::test() {
    return Dependencies(Context::test);
}
Dependencies Dependencies::forCurrentProcess() {
    return isTesting() ? test() : live();
}

Dependencies::Dependencies(const Dependencies& other) : context_(other.context_) {
    std::lock_guard lock(other.mutex_);
    clients_ = other.clients_;
    clock_ = other.clock_;
}

Dependencies& Dependencies::operator=(const Dependencies& other) {
    if (this != &other) {
        std::scoped_lock lock(mutex_, other.mutex_);
        context_ = other.context_;
        clients_ = other.clients_;
        clock_ = other.clock_;
    }
    return *this;
}

Dependencies::Dependencies(Dependencies&& other) noexcept : context_(other.context_) {
    std::lock_guard lock(other.mutex_);
    clients_ = std::move(other.clients_);
    clock_ = std::move(other.clock_);
}

Dependencies& Dependencies::operator=(Dependencies&& other) noexcept {
    if (this != &other) {
        std::scoped_lock lock(mutex_, other.mutex_);
        context_ = other.context_;
        clients_ = std::move(other.clients_);
        clock_ = std::move(other.clock_);
    }
    return *this;
}

Dependencies::~Dependencies() = default;

std::shared_ptr<Clock> Dependencies::clock() const {
    std::lock_guard lock(mutex_);
    return clock_;
}

void Dependencies::setClock(std::shared_ptr<Clock> clock) {
    std::lock_guard lock(mutex_);
    clock_ = std::move(clock);
}

}  // namespace dictova
