#pragma once

#include <string>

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
};

}  // namespace dictova

namespace dictova::json {
template <>
struct JsonTraits<HotkeyPermissionState> {
    static HotkeyPermissionState read(const Json& value, const std::string& path);
    static Json write(const HotkeyPermissionState& state);
};
}  // namespace dictova::json
