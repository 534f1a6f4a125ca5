#include "platform/dbus/DisplaySleepInhibitor.h"

#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <utility>

namespace dictova {

namespace {

constexpr const char* kScreenSaverName = "org.freedesktop.ScreenSaver";
constexpr const char* kScreenSaverPath = "/org/freedesktop/ScreenSaver";
constexpr const char* kScreenSaverInterface = "org.freedesktop.ScreenSaver";
constexpr const char* kLogindName = "org.freedesktop.login1";
constexpr const char* kLogindPath = "/org/freedesktop/login1";
constexpr const char* kLogindInterface = "org.freedesktop.login1.Manager";

// A stuck service must not hold the dictation up for the bus's default 25 seconds.
constexpr std::uint64_t kCallTimeoutUsec = 5'000'000;

struct MessageUnref {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

struct CallError {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    CallError() = default;
    CallError(const CallError&) = delete;
    CallError& operator=(const CallError&) = delete;
    ~CallError() { sd_bus_error_free(&error); }

    // Nobody on the bus implements the call, as opposed to a service that answered and refused.
    bool serviceIsMissing() const {
        for (const char* name : {SD_BUS_ERROR_SERVICE_UNKNOWN, SD_BUS_ERROR_NAME_HAS_NO_OWNER,
                                 SD_BUS_ERROR_UNKNOWN_METHOD, SD_BUS_ERROR_UNKNOWN_OBJECT,
                                 SD_BUS_ERROR_UNKNOWN_INTERFACE}) {
            if (sd_bus_error_has_name(&error, name)) {
                return true;
            }
        }
        return false;
    }
};

}  // namespace

class DisplaySleepInhibitor::Connection {
  public:
    explicit Connection(bool system) : system_(system) {}
    ~Connection() { reset(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The open connection (DBUS_SESSION_BUS_ADDRESS / DBUS_SYSTEM_BUS_ADDRESS, else the usual
    // sockets), or nullptr when the bus cannot be reached.
    sd_bus* get() {
        if (bus_ != nullptr && sd_bus_is_open(bus_) > 0) {
            return bus_;
        }
        reset();
        const int status = system_ ? sd_bus_open_system(&bus_) : sd_bus_open_user(&bus_);
        if (status < 0) {
            bus_ = nullptr;
        }
        return bus_;
    }

    // Calls a method; the reply, or nullptr with `error` filled in. A connection the bus has
    // dropped since the last call (the bus went away, and may be back by now) is only found
    // out by using it: the call is then made once more on a new connection.
    template <class... Args>
    Message call(CallError& error, const char* destination, const char* path, const char* interface,
                 const char* member, const char* signature, Args... args) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            sd_bus* bus = get();
            if (bus == nullptr) {
                return nullptr;
            }
            sd_bus_message* rawCall = nullptr;
            if (sd_bus_message_new_method_call(bus, &rawCall, destination, path, interface,
                                               member) < 0) {
                return nullptr;
            }
            Message request(rawCall);
            if (sd_bus_message_append(request.get(), signature, args...) < 0) {
                return nullptr;
            }
            sd_bus_message* rawReply = nullptr;
            const int status =
                sd_bus_call(bus, request.get(), kCallTimeoutUsec, &error.error, &rawReply);
            Message reply(rawReply);
            if (status >= 0) {
                return reply;
            }
            if (sd_bus_is_open(bus) > 0) {
                return nullptr;  // the bus is there: the service's answer stands
            }
            reset();
            sd_bus_error_free(&error.error);
        }
        return nullptr;
    }

  private:
    void reset() {
        if (bus_ != nullptr) {
            sd_bus_flush_close_unref(bus_);
            bus_ = nullptr;
        }
    }

    bool system_;
    sd_bus* bus_ = nullptr;
};

DisplaySleepInhibitor::Hold::Hold(Hold&& other) noexcept
    : token_(std::exchange(other.token_, std::monostate{})) {}

DisplaySleepInhibitor::Hold& DisplaySleepInhibitor::Hold::operator=(Hold&& other) noexcept {
    if (this != &other) {
        closeLock();
        token_ = std::exchange(other.token_, std::monostate{});
    }
    return *this;
}

DisplaySleepInhibitor::Hold::~Hold() {
    closeLock();
}

void DisplaySleepInhibitor::Hold::closeLock() {
    if (auto* lock = std::get_if<Lock>(&token_); lock != nullptr && lock->fd >= 0) {
        ::close(lock->fd);
        lock->fd = -1;
    }
}

DisplaySleepInhibitor::DisplaySleepInhibitor(std::string application)
    : application_(std::move(application)),
      session_(std::make_unique<Connection>(false)),
      system_(std::make_unique<Connection>(true)) {}

DisplaySleepInhibitor::~DisplaySleepInhibitor() = default;

std::optional<DisplaySleepInhibitor::Hold> DisplaySleepInhibitor::inhibit(
    const std::string& reason) {
    {
        CallError error;
        const Message reply =
            session_->call(error, kScreenSaverName, kScreenSaverPath, kScreenSaverInterface,
                           "Inhibit", "ss", application_.c_str(), reason.c_str());
        if (reply) {
            std::uint32_t cookie = 0;
            if (sd_bus_message_read(reply.get(), "u", &cookie) < 0) {
                return std::nullopt;
            }
            return Hold(Hold::Cookie{cookie});
        }
        // A screen saver that is there and refuses has answered; logind is only the stand-in
        // for desktops that have none (or no session bus at all).
        if (sd_bus_error_is_set(&error.error) && !error.serviceIsMissing()) {
            return std::nullopt;
        }
    }

    CallError error;
    const Message reply =
        system_->call(error, kLogindName, kLogindPath, kLogindInterface, "Inhibit", "ssss", "idle",
                      application_.c_str(), reason.c_str(), "block");
    int fd = -1;
    if (!reply || sd_bus_message_read(reply.get(), "h", &fd) < 0) {
        return std::nullopt;
    }
    // The reply owns the descriptor it carries; the lock lasts as long as our copy.
    const int lock = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (lock < 0) {
        return std::nullopt;
    }
    return Hold(Hold::Lock{lock});
}

void DisplaySleepInhibitor::release(Hold hold) {
    if (const auto* cookie = std::get_if<Hold::Cookie>(&hold.token_)) {
        CallError error;
        session_->call(error, kScreenSaverName, kScreenSaverPath, kScreenSaverInterface,
                       "UnInhibit", "u", cookie->value);
    }
    // A logind lock ends as `hold` closes its descriptor.
}

}  // namespace dictova
