/*
 * Builds the default generators for identifiers and dates and manages the container that holds
 * clients and a clock. A container's context picks its starting clock at construction and later
 * the fallback that get() uses for a client nobody set. Copies share the stored client records and
 * the clock object, but each has its own map and mutex, so a later set() or setClock() changes one
 * container only.
 */
#include "arch/Dependencies.h"

#include <atomic>

#include "arch/IssueReporting.h"
#include "arch/TestClock.h"
#include "arch/Unimplemented.h"

namespace dictova {

namespace detail {
void reportMissingLiveValue(std::string_view key) {
    reportIssue("No live value registered for dependency '" + std::string(key) + "'");
}
}  // namespace detail

UuidGenerator UuidGenerator::liveValue() {
    return {[] { return Uuid::random(); }};
}

UuidGenerator UuidGenerator::testValue() {
    return {unimplemented<Uuid()>(DependencyKeys::uuid)};
}

UuidGenerator UuidGenerator::incrementing() {
    // Copies of the generator share this counter, so together they draw from one sequence.
    auto next = std::make_shared<std::atomic<std::uint64_t>>(0);
    return {[next] {
        Uuid id;
        std::uint64_t value = next->fetch_add(1);
        // Writes the number big-endian into the last eight bytes: 258 puts 2 in byte 15 and 1 in
        // byte 14.
        for (int i = 15; i >= 8; --i, value >>= 8) {
            id.bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value & 0xff);
        }
        return id;
    }};
}

DateGenerator DateGenerator::liveValue() {
    return {[] { return Date::now(); }};
}

DateGenerator DateGenerator::testValue() {
    return {unimplemented<Date()>(DependencyKeys::now)};
}

DateGenerator DateGenerator::constant(Date date) {
    return {[date] { return date; }};
}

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
        // Takes both mutexes without deadlock even when two threads assign in opposite directions;
        // the self check above keeps one mutex from being locked twice.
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
    // Leaves the source with a null clock until one is set.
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
