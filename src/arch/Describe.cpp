/*
 * Turns type information into readable names and decides whether private field values are shown.
 */
#include "arch/Describe.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string_view>

#include "arch/IssueReporting.h"
#include "core/log/Logger.h"

namespace dictova::detail {

std::string demangledTypeName(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    // A failed demangling leaves the mangled name.
    std::string name = status == 0 && demangled ? demangled.get() : type.name();
    for (std::string_view prefix : {"dictova::", "(anonymous namespace)::"}) {
        // Removes every occurrence, template arguments included, resuming the search at the cut:
        // dictova::TimerFeature::Tick becomes TimerFeature::Tick.
        for (auto at = name.find(prefix); at != std::string::npos; at = name.find(prefix, at)) {
            name.erase(at, prefix.size());
        }
    }
    return name;
}

bool revealsPrivateFields() {
    return isTesting() || privateLoggingEnabled();
}

}  // namespace dictova::detail
