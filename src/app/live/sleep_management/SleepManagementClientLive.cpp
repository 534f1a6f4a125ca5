/*
 * Holds at most one inhibition at a time: preventing, allowing and destruction all first give back
 * the held one under the mutex, and the client's two operations share ownership of one live
 * object.
 */
#include "app/live/sleep_management/SleepManagementClientLive.h"

#include <memory>
#include <utility>

namespace dictova {

SleepManagementClientLive::SleepManagementClientLive() : inhibitor_("Dictova") {}

SleepManagementClientLive::~SleepManagementClientLive() {
    std::lock_guard lock(mutex_);
    releaseLocked();
}

void SleepManagementClientLive::preventSleep(const std::string& reason) {
    std::lock_guard lock(mutex_);
    // Releasing first makes a repeated call replace the hold, so a single allowSleep() ends it
    // however many calls came before.
    releaseLocked();
    currentAssertion_ = inhibitor_.inhibit(reason);
}

void SleepManagementClientLive::allowSleep() {
    std::lock_guard lock(mutex_);
    releaseLocked();
}

void SleepManagementClientLive::releaseLocked() {
    if (currentAssertion_) {
        // Moving the value out leaves the optional engaged, hence the explicit reset.
        auto hold = std::move(*currentAssertion_);
        currentAssertion_.reset();
        inhibitor_.release(std::move(hold));
    }
}

SleepManagementClient SleepManagementClientLive::client() {
    auto live = std::make_shared<SleepManagementClientLive>();
    SleepManagementClient client;
    client.preventSleep = [live](const std::string& reason) { live->preventSleep(reason); };
    client.allowSleep = [live] { live->allowSleep(); };
    return client;
}

SleepManagementClient SleepManagementClient::liveValue() {
    return SleepManagementClientLive::client();
}

}  // namespace dictova
