#pragma once

#include <array>
#include <string>
#include <string_view>

#include "core/json/Json.h"

namespace dictova {

enum class PermissionStatus { notDetermined, granted, denied };

inline constexpr std::array<PermissionStatus, 3> allPermissionStatuses{
    PermissionStatus::notDetermined, PermissionStatus::granted, PermissionStatus::denied};

// The case name, as written in log lines ("granted").
std::string_view description(PermissionStatus status);

}  // namespace dictova

namespace dictova::json {
// An object with exactly one member named after the case, holding an empty object:
// {"granted":{}}.
template <>
struct JsonTraits<PermissionStatus> {
    static PermissionStatus read(const Json& value, const std::string& path);
    static Json write(PermissionStatus status);
};
}  // namespace dictova::json
