#include "ui/common/ReduceMotion.h"

#include <map>

namespace dictova {

namespace {

// Views and the desktop watcher all live on the main thread.
struct Observers {
    bool reduce = false;
    std::multimap<QObject*, std::function<void(bool)>> byContext;
};

Observers& observers() {
    static Observers shared;
    return shared;
}

}  // namespace

bool ReduceMotion::isOn() {
    return observers().reduce;
}

void ReduceMotion::set(bool reduce) {
    Observers& all = observers();
    if (all.reduce == reduce)
        return;
    all.reduce = reduce;
    // A copy: an observer may add or remove observers while it runs.
    const auto current = all.byContext;
    for (const auto& [context, changed] : current)
        changed(reduce);
}

void ReduceMotion::observe(QObject* context, std::function<void(bool)> changed) {
    if (observers().byContext.count(context) == 0) {
        QObject::connect(context, &QObject::destroyed,
                         [context] { observers().byContext.erase(context); });
    }
    observers().byContext.emplace(context, std::move(changed));
}

}  // namespace dictova
