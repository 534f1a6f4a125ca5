/*
 * Reads and writes the record as a JSON object of three members, whose names must stay the same in
 * both functions for a written record to be readable.
 */
#include "core/records/HotkeyPermissionState.h"

namespace dictova::json {

HotkeyPermissionState JsonTraits<HotkeyPermissionState>::read(const Json& value,
                                                              const std::string& path) {
    ObjectReader reader(value, path);
    HotkeyPermissionState state;
    // Each member is asked for as required, so the record's own defaults, such as distantPast, are
    // not used here as a fallback.
    state.accessibility = reader.required<PermissionStatus>("accessibility");
    state.inputMonitoring = reader.required<PermissionStatus>("inputMonitoring");
    state.lastUpdated = reader.required<Date>("lastUpdated");
    return state;
}

Json JsonTraits<HotkeyPermissionState>::write(const HotkeyPermissionState& state) {
    ObjectWriter writer;
    writer.put("accessibility", state.accessibility);
    writer.put("inputMonitoring", state.inputMonitoring);
    writer.put("lastUpdated", state.lastUpdated);
    return writer.take();
}

}  // namespace dictova::json
