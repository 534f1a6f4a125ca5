#include "platform/secrets/SecretServiceStore.h"

#include <libsecret/secret.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>

#include "core/log/DictovaLog.h"
#include "platform/secrets/GLibPointers.h"

namespace dictova::secrets {

namespace {

// Matching uses the two attributes only (not the schema name), so an item someone stored by
// hand under the same service and account is the same item to us.
const SecretSchema& schema() {
    static const SecretSchema value = [] {
        SecretSchema s{};
        s.name = "com.dictova.macos.Password";
        s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return value;
}

glib::HashTablePtr attributes(const std::string& service, const std::string& account) {
    return glib::HashTablePtr(secret_attributes_build(&schema(), "service", service.c_str(),
                                                      "account", account.c_str(), nullptr));
}

struct SecretValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};

void freeItems(GList* items) {
    g_list_free_full(items, g_object_unref);
}

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds answerTimeout{SecretServiceStore::answerTimeoutMs};

// The method calls to the Secret Service that wait for an answer, with when each went out, as a
// filter on the session connection sees them. libsecret makes its calls with D-Bus's default
// timeout of 25 seconds, and some (creating, deleting and loading items) on its own proxies, out
// of reach of any timeout of ours: only watching the calls themselves bounds them all. A prompt
// is no waiting call (it answers at once, and the user's answer comes as a signal), so the user
// may take their time with one.
class UnansweredCalls {
  public:
    static UnansweredCalls& shared() {
        // Never destroyed: the filter may still run on GLib's worker thread while the process
        // exits.
        static UnansweredCalls& calls = *std::make_unique<UnansweredCalls>().release();
        return calls;
    }

    static GDBusMessage* filter(GDBusConnection*, GDBusMessage* message, gboolean incoming,
                                gpointer self) {
        static_cast<UnansweredCalls*>(self)->note(message, incoming != FALSE);
        return message;
    }

    // Whether a call that went out at `since` or later has waited longer than `limit`.
    bool waitedTooLong(Clock::time_point since, std::chrono::milliseconds limit) const {
        const auto now = Clock::now();
        std::lock_guard lock(mutex_);
        for (const auto& [serial, sent] : sent_) {
            if (sent >= since && now - sent > limit) {
                return true;
            }
        }
        return false;
    }

  private:
    void note(GDBusMessage* message, bool incoming) {
        const GDBusMessageType type = g_dbus_message_get_message_type(message);
        std::lock_guard lock(mutex_);
        if (incoming) {
            if (type == G_DBUS_MESSAGE_TYPE_METHOD_RETURN || type == G_DBUS_MESSAGE_TYPE_ERROR) {
                sent_.erase(g_dbus_message_get_reply_serial(message));
            }
            return;
        }
        const char* path = g_dbus_message_get_path(message);
        if (type != G_DBUS_MESSAGE_TYPE_METHOD_CALL || path == nullptr ||
            !std::string_view(path).starts_with("/org/freedesktop/secrets") ||
            (g_dbus_message_get_flags(message) & G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED) != 0) {
            return;
        }
        // A call given up on (its operation cancelled, the connection gone) may never be
        // answered; past any operation's interest, it is forgotten.
        const auto now = Clock::now();
        std::erase_if(sent_,
                      [&](const auto& entry) { return now - entry.second > 10 * answerTimeout; });
        sent_[g_dbus_message_get_serial(message)] = now;
    }

    mutable std::mutex mutex_;
    std::map<guint32, Clock::time_point> sent_;
};

// One operation's bound: its calls are cancelled once one of them has waited for the Secret
// Service longer than answerTimeout, so a keyring that hangs after answering costs seconds.
class AnswerDeadline {
  public:
    AnswerDeadline()
        : cancellable_(g_cancellable_new()),
          watcher_([this](std::stop_token stop) { watch(stop); }) {}
    ~AnswerDeadline() {
        watcher_.request_stop();
        watcher_.join();
    }
    AnswerDeadline(const AnswerDeadline&) = delete;
    AnswerDeadline& operator=(const AnswerDeadline&) = delete;

    GCancellable* cancellable() const { return cancellable_.get(); }
    // Whether the operation was cut short for a call that went unanswered.
    bool passed() const { return passed_; }

  private:
    void watch(std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        while (!wake.wait_for(lock, stop, std::chrono::milliseconds(100), [] { return false; }) &&
               !stop.stop_requested()) {
            if (UnansweredCalls::shared().waitedTooLong(started_, answerTimeout)) {
                passed_ = true;
                g_cancellable_cancel(cancellable_.get());
                return;
            }
        }
    }

    const Clock::time_point started_ = Clock::now();
    glib::ObjectPtr<GCancellable> cancellable_;
    std::atomic<bool> passed_ = false;
    std::jthread watcher_;
};

// libsecret keeps its service on GLib's process-wide session connection. By default GLib ends
// the process when that connection closes, and it hands the same connection to every caller for
// as long as anyone holds it, closed or not. So we hold it ourselves, with that exit turned off:
// a connection we let go of could be freed and replaced by one that ends the process again (as a
// restarted keyring daemon makes libsecret drop its service). Once it has closed we let go of it,
// and so does libsecret's cached service, so that the next call connects to whatever bus is there
// by then; until then every call reports the error.
class SessionConnection {
  public:
    static SessionConnection& shared() {
        // Never destroyed: calls may still run on other threads while the process exits.
        static SessionConnection& connection = *std::make_unique<SessionConnection>().release();
        return connection;
    }

    // Holds the current session connection, dropping one that has closed.
    void hold() {
        releaseIfClosed();
        glib::ErrorSlot error;
        glib::ObjectPtr<GDBusConnection> bus(
            g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
        if (!bus) {
            return;
        }
        std::lock_guard lock(mutex_);
        if (held_.get() == bus.get()) {
            return;
        }
        g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
        // Delivered on the main loop, which GLib shares with the Qt event loop.
        g_signal_connect(bus.get(), "closed", G_CALLBACK(&SessionConnection::onClosed), this);
        filter_ = g_dbus_connection_add_filter(bus.get(), &UnansweredCalls::filter,
                                               &UnansweredCalls::shared(), nullptr);
        held_ = std::move(bus);
    }

  private:
    static void onClosed(GDBusConnection* bus, gboolean, GError*, gpointer self) {
        static_cast<SessionConnection*>(self)->release(bus);
    }

    void releaseIfClosed() {
        GDBusConnection* closed = nullptr;
        {
            std::lock_guard lock(mutex_);
            if (held_ && g_dbus_connection_is_closed(held_.get())) {
                closed = held_.get();
            }
        }
        if (closed != nullptr) {
            release(closed);
        }
    }

    void release(GDBusConnection* bus) {
        glib::ObjectPtr<GDBusConnection> released;
        {
            std::lock_guard lock(mutex_);
            if (held_.get() != bus) {
                return;
            }
            released = std::move(held_);
        }
        g_signal_handlers_disconnect_by_data(released.get(), this);
        g_dbus_connection_remove_filter(released.get(), filter_);
        DictovaLog::app().error(
            "Lost the session bus; the keyring is unavailable until it returns");
        secret_service_disconnect();
    }

    std::mutex mutex_;
    glib::ObjectPtr<GDBusConnection> held_;
    guint filter_ = 0;
};

// Whether a Secret Service answers on the session bus within answerTimeoutMs (starting it if
// the bus knows how). libsecret's own calls wait for D-Bus's default of 25 seconds, which a
// stopped keyring daemon costs every dictation; asked first, it costs a few seconds and is
// told apart from a keyring that has no such key.
bool answers(glib::ErrorSlot& error) {
    glib::ObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    if (!bus) {
        return false;
    }
    GVariant* reply = g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.secrets", "/org/freedesktop/secrets",
        "org.freedesktop.DBus.Peer", "Ping", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE,
        SecretServiceStore::answerTimeoutMs, nullptr, error.out());
    if (reply == nullptr) {
        return false;
    }
    g_variant_unref(reply);
    return true;
}

SecretServiceError failure(const glib::ErrorSlot& error, bool unreachable = false) {
    return {error.code(), error.message(), unreachable};
}

// A call that failed: unreachable when the deadline cut it short.
SecretServiceError failure(const glib::ErrorSlot& error, const AnswerDeadline& deadline) {
    if (deadline.passed()) {
        return {error.code(), "The Secret Service stopped answering", true};
    }
    return failure(error);
}

// The process's Secret Service proxy, or the error that kept us from reaching it.
glib::ObjectPtr<SecretService> service(glib::ErrorSlot& error, const AnswerDeadline& deadline) {
    SessionConnection::shared().hold();
    if (!answers(error)) {
        return nullptr;
    }
    return glib::ObjectPtr<SecretService>(
        secret_service_get_sync(SECRET_SERVICE_NONE, deadline.cancellable(), error.out()));
}

}  // namespace

bool isUtf8Text(std::string_view bytes) {
    return g_utf8_validate_len(bytes.data(), bytes.size(), nullptr) != FALSE;
}

SecretServiceStore::SecretServiceStore(std::string service) : service_(std::move(service)) {}

SecretServiceStore::Lookup SecretServiceStore::lookup(const std::string& account) const {
    glib::ErrorSlot error;
    const AnswerDeadline deadline;
    auto secretService = service(error, deadline);
    if (!secretService) {
        return {std::nullopt, failure(error, true)};
    }
    const auto query = attributes(service_, account);
    std::unique_ptr<SecretValue, SecretValueUnref> value(secret_service_lookup_sync(
        secretService.get(), &schema(), query.get(), deadline.cancellable(), error.out()));
    if (error) {
        return {std::nullopt, failure(error, deadline)};
    }
    if (!value) {
        return {};
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    return {std::string(bytes, length), std::nullopt};
}

std::optional<SecretServiceError> SecretServiceStore::store(const std::string& account,
                                                            const std::string& bytes) const {
    glib::ErrorSlot error;
    const AnswerDeadline deadline;
    auto secretService = service(error, deadline);
    if (!secretService) {
        return failure(error, true);
    }
    const auto item = attributes(service_, account);
    std::unique_ptr<SecretValue, SecretValueUnref> value(
        secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()), "text/plain"));
    if (!secret_service_store_sync(secretService.get(), &schema(), item.get(),
                                   SECRET_COLLECTION_DEFAULT, account.c_str(), value.get(),
                                   deadline.cancellable(), error.out())) {
        return failure(error, deadline);
    }
    return std::nullopt;
}

std::optional<SecretServiceError> SecretServiceStore::clear(const std::string& account) const {
    glib::ErrorSlot error;
    const AnswerDeadline deadline;
    auto secretService = service(error, deadline);
    if (!secretService) {
        return failure(error, true);
    }
    const auto query = attributes(service_, account);
    // False without an error means nothing matched.
    secret_service_clear_sync(secretService.get(), &schema(), query.get(), deadline.cancellable(),
                              error.out());
    if (error) {
        return failure(error, deadline);
    }
    return std::nullopt;
}

bool SecretServiceStore::contains(const std::string& account) const {
    glib::ErrorSlot error;
    const AnswerDeadline deadline;
    auto secretService = service(error, deadline);
    if (!secretService) {
        return false;
    }
    const auto query = attributes(service_, account);
    std::unique_ptr<GList, decltype(&freeItems)> items(
        secret_service_search_sync(secretService.get(), &schema(), query.get(), SECRET_SEARCH_NONE,
                                   deadline.cancellable(), error.out()),
        &freeItems);
    return !error && items != nullptr;
}

}  // namespace dictova::secrets
