/*
 * Carries application events from any thread to two audiences on the object's own thread: Qt
 * slots, through signals, and the streams handed out by observe(). post() queues emitEvent(),
 * which emits the signal first and then feeds the streams still alive. Clients reach the object
 * through a shared pointer cell and mutex that outlive it.
 */
#include "clients/app_events/AppEventCenter.h"

#include <QMetaObject>

namespace dictova {

AppEventCenter::AppEventCenter(QObject* parent)
    : QObject(parent),
      self_(std::make_shared<AppEventCenter*>(this)),
      selfMutex_(std::make_shared<std::mutex>()) {}

AppEventCenter::~AppEventCenter() {
    {
        // Waits for a client call in progress, then clears the cell under the same lock, so later
        // calls through a client find null instead of a dying object.
        std::lock_guard lock(*selfMutex_);
        *self_ = nullptr;
    }
    std::lock_guard lock(observersMutex_);
    for (auto& weak : observers_) {
        if (auto stream = weak.lock()) {
            stream->finish();
        }
    }
}

void AppEventCenter::post(AppEvent event) {
    // Queued even on the main thread: a poster never sees its own event while it posts.
    QMetaObject::invokeMethod(
        this, [this, event] { emitEvent(event); }, Qt::QueuedConnection);
}

void AppEventCenter::requestActivation() {
    QMetaObject::invokeMethod(
        this, [this] { emit activationRequested(); }, Qt::QueuedConnection);
}

std::shared_ptr<AppEventStream> AppEventCenter::observe() {
    auto stream = std::make_shared<AppEventStream>();
    std::lock_guard lock(observersMutex_);
    // Streams are held weakly, so dropped ones leave expired entries; each new registration sweeps
    // them out.
    std::erase_if(observers_, [](const auto& weak) { return weak.expired(); });
    observers_.push_back(stream);
    return stream;
}

void AppEventCenter::emitEvent(AppEvent event) {
    switch (event) {
        case AppEvent::updateAppMode:
            emit updateAppMode();
            break;
        case AppEvent::onboardingCompleted:
            emit onboardingCompleted();
            break;
    }
    // Live streams are collected first and fed after the lock is released, so a consumer reacting
    // to yield() may call observe() without deadlocking.
    std::vector<std::shared_ptr<AppEventStream>> live;
    {
        std::lock_guard lock(observersMutex_);
        for (auto& weak : observers_) {
            if (auto stream = weak.lock()) {
                live.push_back(std::move(stream));
            }
        }
    }
    for (auto& stream : live) {
        stream->yield(event);
    }
}

AppEventsClient AppEventCenter::client() {
    AppEventsClient client;
    client.post = [self = self_, mutex = selfMutex_](AppEvent event) {
        std::lock_guard lock(*mutex);
        if (*self) {
            (*self)->post(event);
        }
    };
    client.observe = [self = self_, mutex = selfMutex_]() {
        std::lock_guard lock(*mutex);
        if (*self) {
            return (*self)->observe();
        }
        // A late observer gets a stream that has already ended instead of one that would wait for
        // events that cannot come.
        auto finished = std::make_shared<AppEventStream>();
        finished->finish();
        return finished;
    };
    client.activate = [self = self_, mutex = selfMutex_] {
        std::lock_guard lock(*mutex);
        if (*self) {
            (*self)->requestActivation();
        }
    };
    return client;
}

}  // namespace dictova
