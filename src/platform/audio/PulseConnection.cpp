/*
 * Turns libpulse's callback requests into calls that wait for their answer. Such a call takes the
 * main loop lock, hands libpulse a request on its own stack and sleeps in waitForOperation; the
 * callback fills the request on the loop thread and signals, and the call then returns the result
 * or throws. Source events and asynchronous lookups do not wait: their state lives in the
 * subscription object, and their handlers run directly on the loop thread.
 */
#include "platform/audio/PulseConnection.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>

#include <list>
#include <utility>

namespace dictova {

// Callbacks hold raw pointers into this object, so it must keep its address and outlive the
// context.
struct PulseConnection::SubscriptionState {
    std::function<void(PulseSourceEvent, std::uint32_t)> handler;
    // Lookups in flight; each removes itself when its answer is complete.
    struct Lookup {
        SubscriptionState* owner;
        std::function<void(std::optional<PulseSourceInfo>)> done;
        // Lets the callback erase its own entry without a search; list iterators stay valid while
        // other entries come and go.
        std::list<Lookup>::iterator self;
    };
    std::list<Lookup> pendingLookups;
};

namespace {

bool contextIsGood(pa_context* context) {
    return PA_CONTEXT_IS_GOOD(pa_context_get_state(context));
}

// Wakes waiting calls when the connection state changes. Without it a broken connection would
// leave them asleep, since no answer comes any more.
void signalMainloop(pa_context*, void* userdata) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(userdata), 0);
}

// Waits, under the lock, until `operation` ends; cancels it and throws when the connection
// breaks first. `operation` may be null when the request could not even be sent.
void waitForOperation(const PulseConnection& connection, pa_operation* operation,
                      const char* what) {
    if (operation == nullptr) {
        throw PulseError(std::string(what) + ": " + connection.lastError());
    }
    // Checked again after each wake, since a signal wakes all waiters and may belong to another
    // request. The wait gives up the lock while it sleeps, which lets the loop thread run the
    // callback.
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
        if (!contextIsGood(connection.context())) {
            // Cancelling keeps the callback from running later, when the request on the caller's
            // stack is gone.
            pa_operation_cancel(operation);
            pa_operation_unref(operation);
            throw PulseError(std::string(what) + ": the sound server connection was lost");
        }
        pa_threaded_mainloop_wait(connection.mainloop());
    }
    pa_operation_unref(operation);
}

// Copies the strings, because libpulse's data is valid only during the callback; a null string
// becomes an empty one.
PulseSourceInfo sourceInfoFrom(const pa_source_info& info) {
    PulseSourceInfo source;
    source.index = info.index;
    source.name = info.name != nullptr ? info.name : "";
    source.description = info.description != nullptr ? info.description : "";
    source.isMonitor = info.monitor_of_sink != PA_INVALID_INDEX;
    source.mute = info.mute != 0;
    source.rate = info.sample_spec.rate;
    source.channels = info.sample_spec.channels;
    source.channelMap = info.channel_map;
    return source;
}

struct SourceListRequest {
    pa_threaded_mainloop* mainloop;
    std::vector<PulseSourceInfo> sources;
    bool failed = false;
};

// Runs once per source with eol 0, then once more with a positive eol at the end or a negative one
// on error. Only that last call signals, so two sources mean three calls and one wake.
void collectSource(pa_context*, const pa_source_info* info, int eol, void* userdata) {
    auto& request = *static_cast<SourceListRequest*>(userdata);
    if (eol < 0) {
        request.failed = true;
    } else if (info != nullptr && eol == 0) {
        request.sources.push_back(sourceInfoFrom(*info));
    }
    if (eol != 0) {
        pa_threaded_mainloop_signal(request.mainloop, 0);
    }
}

struct SuccessRequest {
    pa_threaded_mainloop* mainloop;
    bool succeeded = false;
};

void noteSuccess(pa_context*, int success, void* userdata) {
    auto& request = *static_cast<SuccessRequest*>(userdata);
    request.succeeded = success != 0;
    pa_threaded_mainloop_signal(request.mainloop, 0);
}

}  // namespace

// A channel at PA_VOLUME_NORM counts as 1: one channel at the norm and one at half of it average
// 0.75. Amplified channels can push the result above 1, and a volume without channels gives 0.
double PulseSinkVolume::average() const {
    if (volume.channels == 0) {
        return 0;
    }
    return static_cast<double>(pa_cvolume_avg(&volume)) / PA_VOLUME_NORM;
}

// The pointer owns the half-built connection from the start, so a throw at any step runs the
// destructor, which copes with missing parts.
std::shared_ptr<PulseConnection> PulseConnection::connect(const std::string& server) {
    std::shared_ptr<PulseConnection> connection(new PulseConnection());
    connection->mainloop_ = pa_threaded_mainloop_new();
    if (connection->mainloop_ == nullptr) {
        throw PulseError("Could not create the sound server main loop");
    }
    connection->context_ =
        pa_context_new(pa_threaded_mainloop_get_api(connection->mainloop_), "Dictova");
    if (connection->context_ == nullptr) {
        throw PulseError("Could not create a sound server context");
    }
    pa_context_set_state_callback(connection->context_, signalMainloop, connection->mainloop_);
    if (pa_context_connect(connection->context_, server.empty() ? nullptr : server.c_str(),
                           PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        throw PulseError("Could not connect to the sound server: " + connection->lastError());
    }
    if (pa_threaded_mainloop_start(connection->mainloop_) < 0) {
        throw PulseError("Could not start the sound server main loop");
    }
    // Declared after the connection, so on a throw the lock is released before the destructor
    // stops the loop; stopping it with the lock held would deadlock.
    Lock lock(*connection);
    for (;;) {
        // Read before the first wait, because the context may have become ready before the lock
        // was taken, and that signal would have been missed.
        const auto state = pa_context_get_state(connection->context_);
        if (state == PA_CONTEXT_READY) {
            break;
        }
        if (!PA_CONTEXT_IS_GOOD(state)) {
            throw PulseError("Could not connect to the sound server: " + connection->lastError());
        }
        pa_threaded_mainloop_wait(connection->mainloop_);
    }
    return connection;
}

// Stopping the loop joins its thread, so no callback runs afterwards and the rest needs no lock.
// This must therefore happen on another thread, without the lock held. The context goes before the
// loop whose API it uses.
PulseConnection::~PulseConnection() {
    if (mainloop_ != nullptr) {
        pa_threaded_mainloop_stop(mainloop_);
    }
    if (context_ != nullptr) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_set_subscribe_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    if (mainloop_ != nullptr) {
        pa_threaded_mainloop_free(mainloop_);
    }
}

bool PulseConnection::isReady() const {
    Lock lock(*this);
    return pa_context_get_state(context_) == PA_CONTEXT_READY;
}

// Takes no lock itself; once the loop runs, the caller must hold it.
std::string PulseConnection::lastError() const {
    if (context_ == nullptr) {
        return "no sound server context";
    }
    return pa_strerror(pa_context_errno(context_));
}

std::vector<PulseSourceInfo> PulseConnection::sources() {
    Lock lock(*this);
    SourceListRequest request{mainloop_, {}};
    waitForOperation(*this, pa_context_get_source_info_list(context_, collectSource, &request),
                     "Listing sources failed");
    if (request.failed) {
        throw PulseError("Listing sources failed: " + lastError());
    }
    return std::move(request.sources);
}

// Unlike sources(), an error answer is not told apart from a missing source: both leave the list
// empty and give none. Only an unsent request or a broken connection throws.
std::optional<PulseSourceInfo> PulseConnection::source(const std::string& name) {
    Lock lock(*this);
    SourceListRequest request{mainloop_, {}};
    waitForOperation(
        *this, pa_context_get_source_info_by_name(context_, name.c_str(), collectSource, &request),
        "Reading a source failed");
    if (request.sources.empty()) {
        return std::nullopt;
    }
    return std::move(request.sources.front());
}

PulseServerInfo PulseConnection::serverInfo() {
    struct Request {
        pa_threaded_mainloop* mainloop;
        PulseServerInfo info;
    } request{mainloop_, {}};
    Lock lock(*this);
    waitForOperation(
        *this,
        pa_context_get_server_info(
            context_,
            [](pa_context*, const pa_server_info* info, void* userdata) {
                auto& request = *static_cast<Request*>(userdata);
                // A failed query passes null, which leaves both names empty instead of throwing.
                if (info != nullptr) {
                    request.info.defaultSourceName =
                        info->default_source_name != nullptr ? info->default_source_name : "";
                    request.info.defaultSinkName =
                        info->default_sink_name != nullptr ? info->default_sink_name : "";
                }
                pa_threaded_mainloop_signal(request.mainloop, 0);
            },
            &request),
        "Reading the server information failed");
    return request.info;
}

void PulseConnection::setSourceMute(const std::string& name, bool mute) {
    Lock lock(*this);
    SuccessRequest request{mainloop_};
    waitForOperation(*this,
                     pa_context_set_source_mute_by_name(context_, name.c_str(), mute ? 1 : 0,
                                                        noteSuccess, &request),
                     "Changing the source's mute failed");
    // The operation also ends when the server refuses, so the outcome is read from the callback's
    // flag.
    if (!request.succeeded) {
        throw PulseError("Changing the source's mute failed: " + lastError());
    }
}

PulseSinkVolume PulseConnection::sinkVolume(const std::string& name) {
    struct Request {
        pa_threaded_mainloop* mainloop;
        std::optional<PulseSinkVolume> volume;
    } request{mainloop_, {}};
    Lock lock(*this);
    waitForOperation(*this,
                     pa_context_get_sink_info_by_name(
                         context_, name.c_str(),
                         [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
                             auto& request = *static_cast<Request*>(userdata);
                             if (info != nullptr && eol == 0) {
                                 request.volume = PulseSinkVolume{info->volume};
                             }
                             if (eol != 0) {
                                 pa_threaded_mainloop_signal(request.mainloop, 0);
                             }
                         },
                         &request),
                     "Reading the output volume failed");
    if (!request.volume || !pa_cvolume_valid(&request.volume->volume)) {
        throw PulseError("Reading the output volume failed: " + lastError());
    }
    return *request.volume;
}

void PulseConnection::setSinkVolume(const std::string& name, const PulseSinkVolume& volume) {
    Lock lock(*this);
    SuccessRequest request{mainloop_};
    waitForOperation(*this,
                     pa_context_set_sink_volume_by_name(context_, name.c_str(), &volume.volume,
                                                        noteSuccess, &request),
                     "Changing the output volume failed");
    if (!request.succeeded) {
        throw PulseError("Changing the output volume failed: " + lastError());
    }
}

void PulseConnection::subscribeSources(
    std::function<void(PulseSourceEvent, std::uint32_t)> handler) {
    Lock lock(*this);
    const bool first = subscription_ == nullptr;
    if (first) {
        subscription_ = std::make_unique<SubscriptionState>();
    }
    // The subscribe callback reads the handler on the loop thread with the lock held, so this swap
    // cannot fall into the middle of a report.
    subscription_->handler = std::move(handler);
    if (!first) {
        return;
    }
    pa_context_set_subscribe_callback(
        context_,
        [](pa_context*, pa_subscription_event_type_t type, std::uint32_t index, void* userdata) {
            auto& state = *static_cast<SubscriptionState*>(userdata);
            // The type packs facility and event kind into one value, so each is masked out. Change
            // events match neither kind below and are dropped, as are events that arrive while the
            // handler is empty.
            if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SOURCE ||
                !state.handler) {
                return;
            }
            const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
            if (kind == PA_SUBSCRIPTION_EVENT_NEW) {
                state.handler(PulseSourceEvent::added, index);
            } else if (kind == PA_SUBSCRIPTION_EVENT_REMOVE) {
                state.handler(PulseSourceEvent::removed, index);
            }
        },
        subscription_.get());
    SuccessRequest request{mainloop_};
    waitForOperation(
        *this, pa_context_subscribe(context_, PA_SUBSCRIPTION_MASK_SOURCE, noteSuccess, &request),
        "Subscribing to source changes failed");
    if (!request.succeeded) {
        throw PulseError("Subscribing to source changes failed: " + lastError());
    }
}

// Takes no lock, because the loop thread already holds it while running callbacks, and libpulse
// forbids locking there.
void PulseConnection::lookUpSourceAsync(std::uint32_t index,
                                        std::function<void(std::optional<PulseSourceInfo>)> done) {
    if (subscription_ == nullptr) {
        subscription_ = std::make_unique<SubscriptionState>();
    }
    auto& pending = subscription_->pendingLookups;
    // Stored before asking, as libpulse is given the entry's address. A list keeps that address
    // fixed while further lookups are added.
    pending.push_front({subscription_.get(), std::move(done), {}});
    pending.front().self = pending.begin();
    pa_operation* operation = pa_context_get_source_info_by_index(
        context_, index,
        [](pa_context*, const pa_source_info* info, int eol, void* userdata) {
            auto& lookup = *static_cast<SubscriptionState::Lookup*>(userdata);
            if (eol == 0 && info != nullptr) {
                if (lookup.done) {
                    // Emptied before it is called, so the closing call with a positive eol finds
                    // nothing to run and only removes the entry. A source that is gone skips this
                    // branch and reports none below.
                    std::exchange(lookup.done, nullptr)(sourceInfoFrom(*info));
                }
                return;
            }
            if (eol != 0) {
                if (lookup.done) {
                    std::exchange(lookup.done, nullptr)(std::nullopt);
                }
                lookup.owner->pendingLookups.erase(lookup.self);
            }
        },
        &pending.front());
    if (operation == nullptr) {
        // Nothing was sent, so no callback will come and `done` runs before this function returns.
        // The entry is taken out first, since `done` may start another lookup and put a new entry
        // at the front.
        auto finished = std::move(pending.front().done);
        pending.pop_front();
        finished(std::nullopt);
        return;
    }
    // Drops only our reference; the request goes on and answers later.
    pa_operation_unref(operation);
}

PulseConnection::Lock::Lock(const PulseConnection& connection) : mainloop_(connection.mainloop_) {
    pa_threaded_mainloop_lock(mainloop_);
}

PulseConnection::Lock::~Lock() {
    pa_threaded_mainloop_unlock(mainloop_);
}

}  // namespace dictova
