#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace dictova::RealtimeJson {

// The member as a string, or none when it is missing or of another type.
inline std::optional<std::string> stringMember(const nlohmann::json& object, const char* name) {
    const auto found = object.find(name);
    if (found == object.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

}  // namespace dictova::RealtimeJson
