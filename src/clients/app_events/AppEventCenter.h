// The one application object that carries the application-wide notifications as Qt signals.
// Windows connect to its signals; features reach it through AppEventsClient.
#pragma once

#include <QObject>

#include <memory>
#include <mutex>
#include <vector>

#include "clients/app_events/AppEventsClient.h"

namespace dictova {

class AppEventCenter : public QObject {
    Q_OBJECT

  public:
    // Lives on the thread that creates it (the application's main thread).
    explicit AppEventCenter(QObject* parent = nullptr);
    ~AppEventCenter() override;

    // From any thread: the signal is emitted on this object's thread, after the call returns.
    void post(AppEvent event);
    // A stream fed with every event emitted from now on.
    std::shared_ptr<AppEventStream> observe();
    // From any thread: activationRequested is emitted on this object's thread.
    void requestActivation();

    // The record bound to this object. Posting after the object is gone does nothing.
    AppEventsClient client();

  signals:
    void updateAppMode();
    void onboardingCompleted();
    // A feature asked for the application to come to the front.
    void activationRequested();

  private:
    void emitEvent(AppEvent event);

    std::mutex observersMutex_;
    std::vector<std::weak_ptr<AppEventStream>> observers_;
    // Shared with the records handed out, so they can tell whether this object still exists.
    std::shared_ptr<AppEventCenter*> self_;
    std::shared_ptr<std::mutex> selfMutex_;
};

}  // namespace dictova
