// Keeps the display awake on a Linux desktop. The desktop's screen saver service
// (org.freedesktop.ScreenSaver on the session bus) hands out a cookie per inhibition; where no
// such service runs, logind's "idle" inhibitor lock on the system bus stands in, held as an
// open file descriptor. Where neither exists nothing is held and nothing is said.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace dictova {

class DisplaySleepInhibitor {
  public:
    // An inhibition, held until it is given back to `release`.
    class Hold {
      public:
        Hold(Hold&& other) noexcept;
        Hold& operator=(Hold&& other) noexcept;
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        ~Hold();  // a logind lock ends with its descriptor

      private:
        friend class DisplaySleepInhibitor;
        struct Cookie {
            std::uint32_t value = 0;
        };
        struct Lock {
            int fd = -1;
        };
        explicit Hold(Cookie cookie) : token_(cookie) {}
        explicit Hold(Lock lock) : token_(lock) {}
        void closeLock();

        std::variant<std::monostate, Cookie, Lock> token_;
    };

    // `application` is the name the desktop shows for our inhibitions.
    explicit DisplaySleepInhibitor(std::string application);
    ~DisplaySleepInhibitor();
    DisplaySleepInhibitor(const DisplaySleepInhibitor&) = delete;
    DisplaySleepInhibitor& operator=(const DisplaySleepInhibitor&) = delete;

    // Takes a new inhibition named after `reason`; nothing when no service grants one. Not
    // thread-safe: the owner makes its calls one at a time.
    std::optional<Hold> inhibit(const std::string& reason);
    // Gives the inhibition back; failures are ignored, the hold is gone either way.
    void release(Hold hold);

  private:
    class Connection;
    std::string application_;
    // The screen saver ties an inhibition to the connection that took it, so one connection is
    // kept for as long as this object lives and opened again only after the bus dropped it.
    std::unique_ptr<Connection> session_;
    std::unique_ptr<Connection> system_;
};

}  // namespace dictova
