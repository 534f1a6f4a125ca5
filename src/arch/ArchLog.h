// Where the state-management layer writes its few error lines.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace dictova::detail {

void archLogError(const std::string& message);

// Tests look at what was logged; returns the sink it replaces (empty: stderr).
using ArchLogSink = std::function<void(std::string_view)>;
ArchLogSink setArchLogSinkForTesting(ArchLogSink sink);

}  // namespace dictova::detail
