/*
 * Writes each error to the installed sink, or to stderr while that sink is empty.
 */
#include "arch/ArchLog.h"

#include <iostream>
#include <mutex>

namespace dictova::detail {
namespace {
std::mutex sinkMutex;
ArchLogSink& sink() {
    static ArchLogSink instance;
    return instance;
}
}  // namespace

void archLogError(const std::string& message) {
    // Copied under the lock and called after it, so a sink may itself log or swap sinks without
    // deadlocking.
    ArchLogSink current;
    {
        std::lock_guard lock(sinkMutex);
        current = sink();
    }
    if (current) {
        current(message);
    } else {
        std::cerr << "com.dictova.macos [App] error: " << message << std::endl;
    }
}

ArchLogSink setArchLogSinkForTesting(ArchLogSink replacement) {
    std::lock_guard lock(sinkMutex);
    std::swap(sink(), replacement);
    return replacement;
}

}  // namespace dictova::detail
