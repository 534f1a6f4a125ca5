/*
 * Keeps one process-wide map from download id to gate, guarded by a single mutex, so that code
 * holding only the id can wait for that download to return. open registers a gate, find shares it,
 * and close removes it and then releases the waiters.
 */
#include "features/settings/model_download/DownloadGate.h"

#include <map>
#include <mutex>

#include "core/common/Immortal.h"

namespace dictova {
namespace {

// Never destroyed: a download thread may still close its gate while the process exits.
Immortal<std::mutex> registryMutexHolder;
Immortal<std::map<Uuid, std::shared_ptr<DownloadGate>>> gates;

std::mutex& registryMutexRef() {
    return registryMutexHolder.get();
}
std::map<Uuid, std::shared_ptr<DownloadGate>>& registry() {
    return gates.get();
}

}  // namespace

std::shared_ptr<DownloadGate> DownloadGate::open(const Uuid& id) {
    auto gate = std::make_shared<DownloadGate>(id);
    std::lock_guard lock(registryMutexRef());
    registry()[id] = gate;
    return gate;
}

std::shared_ptr<DownloadGate> DownloadGate::find(const Uuid& id) {
    std::lock_guard lock(registryMutexRef());
    const auto found = registry().find(id);
    return found == registry().end() ? nullptr : found->second;
}

void DownloadGate::close() {
    {
        std::lock_guard lock(registryMutexRef());
        const auto found = registry().find(id_);
        // Opening the same id again replaces the entry, so a gate closing late must not remove its
        // successor.
        if (found != registry().end() && found->second.get() == this) {
            registry().erase(found);
        }
    }
    returned_.open();
}

bool DownloadGate::wait(std::stop_token stop) {
    return returned_.wait(stop);
}

}  // namespace dictova
