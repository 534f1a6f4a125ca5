/*
 * Gives each status a name and uses that name as the key of its JSON form, so changing a text in
 * description() also changes which stored documents can be read.
 */
#include "core/records/PermissionStatus.h"

#include <optional>

namespace dictova {

std::string_view description(PermissionStatus status) {
    switch (status) {
        case PermissionStatus::notDetermined:
            return "notDetermined";
        case PermissionStatus::granted:
            return "granted";
        case PermissionStatus::denied:
            return "denied";
    }
    // Reached only by a value outside the enumeration.
    return "notDetermined";
}

}  // namespace dictova

namespace dictova::json {

PermissionStatus JsonTraits<PermissionStatus>::read(const Json& value, const std::string& path) {
    ObjectReader reader(value, path);
    std::optional<PermissionStatus> found;
    int count = 0;
    // The loop does not stop at the first match, so that an object with both "granted" and
    // "denied" gives a count of 2 and is rejected, like one with neither. Members with other names
    // are not counted.
    for (auto status : allPermissionStatuses) {
        if (reader.has(description(status))) {
            ++count;
            found = status;
        }
    }
    if (count != 1) {
        throw JsonError((path.empty() ? std::string("document") : path) +
                        ": Invalid number of keys found, expected one.");
    }
    // A count of 1 guarantees that found is set and that the member exists, so both dereferences
    // below are valid.
    const auto name = description(*found);
    const Json& member = *reader.find(name);
    if (!member.is_object()) {
        typeMismatch(reader.pathOf(name), "an object", member);
    }
    return *found;
}

Json JsonTraits<PermissionStatus>::write(PermissionStatus status) {
    Json out = Json::object();
    out[std::string(description(status))] = Json::object();
    return out;
}

}  // namespace dictova::json
