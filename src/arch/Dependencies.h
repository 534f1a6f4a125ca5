// The dependency container. Clients are records of operations registered by
// type; each record type names its key and its test value:
//
//     struct SoundEffectsClient {
//         static constexpr std::string_view key = DependencyKeys::soundEffects;
//         static SoundEffectsClient testValue();
//         std::function<void(SoundEffect)> play;
//         ...
//     };
//
// The application registers live values once at start-up; a test container
// answers every client that was not set with its test value.
#pragma once

#include <concepts>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>

#include "arch/Clock.h"
#include "arch/DependencyKeys.h"
#include "core/values/Date.h"
#include "core/values/Uuid.h"

namespace dictova {

template <class C>
concept DependencyClient = requires {
    { C::key } -> std::convertible_to<std::string_view>;
    { C::testValue() } -> std::convertible_to<C>;
};

namespace detail {
void reportMissingLiveValue(std::string_view key);
}

// The "uuid" entry: new identifiers. Tests set a predictable one.
struct UuidGenerator {
    static constexpr std::string_view key = DependencyKeys::uuid;
    std::function<Uuid()> generate;

    Uuid operator()() const { return generate(); }
    static UuidGenerator liveValue();
    static UuidGenerator testValue();  // reports "Unimplemented: 'uuid'"
    // 00000000-0000-0000-0000-000000000000, then ...0001, ...0002 and so on.
    static UuidGenerator incrementing();
};

// The "now" entry: the current date.
struct DateGenerator {
    static constexpr std::string_view key = DependencyKeys::now;
    std::function<Date()> now;

    Date operator()() const { return now(); }
    static DateGenerator liveValue();
    static DateGenerator testValue();  // reports "Unimplemented: 'now'"
    static DateGenerator constant(Date date);
};

// The "interfaceTexts" entry: the text of an English interface key in the interface language.
// Features have no view toolkit, so the application hands them its lookup for the few texts
// they compose themselves. English needs no table: that is what tests and a program without
// a lookup see.
struct InterfaceTexts {
    static constexpr std::string_view key = DependencyKeys::interfaceTexts;
    std::function<std::string(std::string_view english)> lookup;

    std::string operator()(std::string_view english) const { return lookup(english); }
    static InterfaceTexts liveValue() { return english(); }
    static InterfaceTexts testValue() { return english(); }
    static InterfaceTexts english() {
        return {[](std::string_view text) { return std::string(text); }};
    }
};

class Dependencies {
  public:
    enum class Context { live, test };

    // Live values must be set; a client without one falls back to its `liveValue()`
    // when the record has one, else its test value, and the miss is reported.
    static Dependencies live();
    // Every client that is not set answers with its test value; the clock is a
    // TestClock until a TestStore or the test sets another.
    static Dependencies test();
    // test() under tests (isTesting()), live() otherwise.
    static Dependencies forCurrentProcess();

    Dependencies(const Dependencies& other);
    Dependencies& operator=(const Dependencies& other);
    Dependencies(Dependencies&&) noexcept;
    Dependencies& operator=(Dependencies&&) noexcept;
    ~Dependencies();

    Context context() const { return context_; }

    template <DependencyClient C>
    void set(C value) {
        std::lock_guard lock(mutex_);
        clients_[typeid(C)] = std::make_shared<const C>(std::move(value));
    }

    // The registered client; valid as long as the container lives and the client is
    // not set again. Effects copy what they need.
    template <DependencyClient C>
    const C& get() const {
        std::lock_guard lock(mutex_);
        auto& slot = clients_[typeid(C)];
        if (!slot) {
            slot = std::make_shared<const C>(fallback<C>());
        }
        return *static_cast<const C*>(slot.get());
    }

    std::shared_ptr<Clock> clock() const;
    void setClock(std::shared_ptr<Clock> clock);

    Uuid uuid() const { return get<UuidGenerator>()(); }
    Date now() const { return get<DateGenerator>()(); }

  private:
    explicit Dependencies(Context context);

    template <class C>
    C fallback() const {
        if (context_ == Context::test) {
            return C::testValue();
        }
        if constexpr (requires {
                          { C::liveValue() } -> std::convertible_to<C>;
                      }) {
            return C::liveValue();
        } else {
            detail::reportMissingLiveValue(C::key);
            return C::testValue();
        }
    }

    Context context_;
    mutable std::mutex mutex_;
    mutable std::unordered_map<std::type_index, std::shared_ptr<const void>> clients_;
    std::shared_ptr<Clock> clock_;
};

}  // namespace dictova
