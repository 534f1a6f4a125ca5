#pragma once

#include <string>
#include <tuple>

#include "core/json/Json.h"
#include "core/records/PermissionStatus.h"

namespace dictova {

// What the key-event monitor last learned about its two permissions.
struct HotkeyPermissionState {
    // The earliest date the platform represents (1 January of year 1), meaning "never".
    static constexpr Date distantPast{-63114076800.0};

    PermissionStatus accessibility = PermissionStatus::notDetermined;
    PermissionStatus inputMonitoring = PermissionStatus::notDetermined;
    Date lastUpdated = distantPast;

    bool operator==(const HotkeyPermissionState&) const = default;

    static constexpr auto fields() {
        return std::tuple{field("accessibility", &HotkeyPermissionState::accessibility),
                          field("inputMonitoring", &HotkeyPermissionState::inputMonitoring),
                          field("lastUpdated", &HotkeyPermissionState::lastUpdated)};
    }
};

}  // namespace dictova
