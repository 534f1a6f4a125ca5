#include "platform/dbus/SessionBusWatch.h"

#include <gio/gio.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "core/log/DictovaLog.h"

namespace dictova {

namespace {

// The session bus's address. GLib's own look-up would start a bus of its own through
// dbus-launch when the environment names none, and that is no desktop's bus.
std::optional<std::string> sessionBusAddress() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        address != nullptr && *address != '\0') {
        return address;
    }
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime != nullptr && *runtime == '/') {
        const auto socket = std::filesystem::path(runtime) / "bus";
        std::error_code error;
        if (std::filesystem::exists(socket, error)) {
            return "unix:path=" + socket.string();
        }
    }
    return std::nullopt;
}

// Emission hooks run before the connection's own handler of "closed", which is where GLib reads
// the exit flag; a hook sees every emission, of connections made later as well.
gboolean clearExitOnClose(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
    if (count > 0 && G_VALUE_HOLDS(&values[0], G_TYPE_DBUS_CONNECTION)) {
        g_dbus_connection_set_exit_on_close(G_DBUS_CONNECTION(g_value_get_object(&values[0])),
                                            FALSE);
    }
    return TRUE;  // stays for every later emission
}

}  // namespace

void keepRunningWhenTheBusCloses() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The signal is known once the class exists; the reference keeps it for the process.
        g_type_class_ref(G_TYPE_DBUS_CONNECTION);
        g_signal_add_emission_hook(g_signal_lookup("closed", G_TYPE_DBUS_CONNECTION), 0,
                                   &clearExitOnClose, nullptr, nullptr);
    });
}

// Everything lives on the main thread. GLib's callbacks each hold a reference to the state, so
// one that comes after the watch ended (a cancelled connect) finds it still there, stopped.
struct SessionBusWatch::State : std::enable_shared_from_this<State> {
    using Reference = std::shared_ptr<State>;

    Handlers handlers;
    Timing timing;
    std::string address;
    GCancellable* cancellable = g_cancellable_new();
    GDBusConnection* connection = nullptr;
    gulong closedHandler = 0;
    guint retrySource = 0;
    std::chrono::milliseconds nextRetry{};
    bool lost = false;  // the bus went away: the next connection is its return
    bool stopped = false;

    ~State() { g_object_unref(cancellable); }

    void connect() {
        g_dbus_connection_new_for_address(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, cancellable, &State::connectFinished, new Reference(shared_from_this()));
    }

    static void connectFinished(GObject*, GAsyncResult* result, gpointer data) {
        const std::unique_ptr<Reference> self(static_cast<Reference*>(data));
        State& state = **self;
        GError* error = nullptr;
        GDBusConnection* opened = g_dbus_connection_new_for_address_finish(result, &error);
        if (error != nullptr) {
            g_error_free(error);
        }
        if (state.stopped) {
            if (opened != nullptr) {
                g_object_unref(opened);
            }
            return;
        }
        if (opened == nullptr) {
            // No bus at the start: nothing to come back to. After a loss: not back yet.
            if (state.lost) {
                state.retryLater();
            }
            return;
        }
        state.hold(opened);
    }

    void hold(GDBusConnection* opened) {
        connection = opened;
        // Only the connection GLib shares process-wide ends the process by default; this one
        // must not either way.
        g_dbus_connection_set_exit_on_close(connection, FALSE);
        // Delivered on the main context, which the connection was made from.
        closedHandler = g_signal_connect(connection, "closed", G_CALLBACK(&State::closed), this);
        nextRetry = timing.firstRetry;
        if (lost) {
            lost = false;
            DictovaLog::app().notice("The session bus is back");
            if (handlers.returned) {
                handlers.returned();
            }
        }
    }

    static void closed(GDBusConnection*, gboolean, GError*, gpointer data) {
        State& state = *static_cast<State*>(data);
        state.release();
        state.lost = true;
        DictovaLog::app().error(
            "Lost the session bus; the tray and the desktop's services return with it");
        if (state.handlers.lost) {
            state.handlers.lost();
        }
        if (!state.stopped) {
            state.retryLater();
        }
    }

    void retryLater() {
        retrySource = g_timeout_add_full(
            G_PRIORITY_DEFAULT, static_cast<guint>(nextRetry.count()),
            [](gpointer data) -> gboolean {
                State& state = **static_cast<Reference*>(data);
                state.retrySource = 0;
                state.connect();
                return G_SOURCE_REMOVE;
            },
            new Reference(shared_from_this()),
            [](gpointer data) { delete static_cast<Reference*>(data); });
        nextRetry = std::min(nextRetry * 2, timing.longestRetry);
    }

    void release() {
        if (connection == nullptr) {
            return;
        }
        g_signal_handler_disconnect(connection, closedHandler);
        g_object_unref(connection);
        connection = nullptr;
    }

    void stop() {
        stopped = true;
        g_cancellable_cancel(cancellable);
        if (retrySource != 0) {
            g_source_remove(retrySource);
            retrySource = 0;
        }
        release();
    }
};

SessionBusWatch::SessionBusWatch(Handlers handlers) : SessionBusWatch(std::move(handlers), {}) {}

SessionBusWatch::SessionBusWatch(Handlers handlers, Timing timing)
    : state_(std::make_shared<State>()) {
    state_->handlers = std::move(handlers);
    state_->timing = timing;
    state_->nextRetry = timing.firstRetry;
    if (const auto address = sessionBusAddress()) {
        state_->address = *address;
        state_->connect();
    }
}

SessionBusWatch::~SessionBusWatch() {
    state_->stop();
}

bool SessionBusWatch::connected() const {
    return state_->connection != nullptr && !g_dbus_connection_is_closed(state_->connection);
}

}  // namespace dictova
