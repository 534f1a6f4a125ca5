/*
 * Builds a client whose closures share one mutex-guarded registry of named handlers. Observing
 * adds a handler and returns a token that can remove it; posting queues a job on the main
 * executor, which looks up the matching handlers and calls them there.
 */
#include "platform/qt/AppEventsClientLive.h"

#include <QGuiApplication>

#include <map>
#include <memory>
#include <mutex>

#include "arch/MainExecutor.h"

namespace dictova {
namespace {

class Observers {
  public:
    std::uint64_t add(const std::string& name, std::function<void()> handler) {
        std::lock_guard lock(mutex_);
        const auto id = ++next_;
        handlers_[id] = {name, std::make_shared<std::function<void()>>(std::move(handler))};
        return id;
    }
    void remove(std::uint64_t id) {
        std::lock_guard lock(mutex_);
        handlers_.erase(id);
    }
    // Returns shared handles so handlers run after the mutex is released: one may add or remove
    // observers without deadlock, and one removed mid-round stays alive and still runs. The map's
    // rising ids give registration order.
    std::vector<std::shared_ptr<std::function<void()>>> of(const std::string& name) const {
        std::lock_guard lock(mutex_);
        std::vector<std::shared_ptr<std::function<void()>>> found;
        for (const auto& [id, entry] : handlers_) {
            if (entry.first == name) {
                found.push_back(entry.second);
            }
        }
        return found;
    }

  private:
    mutable std::mutex mutex_;
    std::uint64_t next_ = 0;
    std::map<std::uint64_t, std::pair<std::string, std::shared_ptr<std::function<void()>>>>
        handlers_;
};

}  // namespace

AppEventsClient liveAppEventsClient() {
    auto observers = std::make_shared<Observers>();
    AppEventsClient client;
    client.post = [observers](const std::string& name) {
        // The lookup happens when the job runs, so observers added or removed since the post
        // count.
        mainExecutor()->post([observers, name] {
            for (const auto& handler : observers->of(name)) {
                (*handler)();
            }
        });
    };
    client.observe = [observers](const std::string& name, std::function<void()> handler) {
        const auto id = observers->add(name, std::move(handler));
        // A weak reference keeps a token from prolonging the registry's life; once that is gone,
        // removal does nothing.
        std::weak_ptr<Observers> weak = observers;
        return AppEventsToken{[weak, id] {
            if (auto live = weak.lock()) {
                live->remove(id);
            }
        }};
    };
    client.isApplicationActive = [] {
        // The cast gives null without a GUI application, which reads as inactive.
        return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr &&
               QGuiApplication::applicationState() == Qt::ApplicationActive;
    };
    return client;
}

}  // namespace dictova
