// What a reducer asks to happen after it changed the state: actions to feed back
// at once, work to run on a worker thread, effects to cancel.
//
//     return Effect<Action>::run([client](Send<Action> send, std::stop_token stop) {
//                send(Loaded{client.load(stop)});
//            })
//         .catching([](const LoadError& error) -> Action { return LoadFailed{error.what()}; })
//         .cancellable(CancelID::load, true);
#pragma once

#include <exception>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

namespace dictova {

// Names a long-running effect so that a later action can cancel it. Features use
// an enumeration of their own (`enum class CancelID { timer };`) or a string.
class CancelID {
  public:
    template <class E>
    requires std::is_enum_v<E> CancelID(
        E value)  // NOLINT: implicit on purpose, so `cancellable(CancelID::timer)` reads well
        : name_(std::string(typeid(E).name()) + "#" +
                std::to_string(static_cast<long long>(value))) {}
    CancelID(std::string_view name) : name_(name) {}  // NOLINT
    CancelID(const char* name) : name_(name) {}       // NOLINT

    const std::string& name() const { return name_; }
    friend bool operator==(const CancelID&, const CancelID&) = default;

  private:
    std::string name_;
};

// Hands actions from an effect's body to the store on the main thread. Once the
// effect is cancelled, sending does nothing.
template <class Action>
class Send {
  public:
    explicit Send(std::function<void(Action)> post) : post_(std::move(post)) {}
    void operator()(Action action) const { post_(std::move(action)); }

  private:
    std::function<void(Action)> post_;
};

namespace detail {
// The error type a handler of catching() takes: `const LoadError&` gives LoadError.
template <class F>
struct CaughtError : CaughtError<decltype(&F::operator())> {};
template <class C, class R, class E>
struct CaughtError<R (C::*)(E) const> {
    using type = std::remove_cvref_t<E>;
};
template <class C, class R, class E>
struct CaughtError<R (C::*)(E)> {
    using type = std::remove_cvref_t<E>;
};
template <class R, class E>
struct CaughtError<R (*)(E)> {
    using type = std::remove_cvref_t<E>;
};
}  // namespace detail

template <class Action>
class Effect {
  public:
    using Body = std::function<void(Send<Action>, std::stop_token)>;

    // An action handled right after the one that returned this effect.
    struct SendNow {
        Action action;
    };
    // A body run on a worker thread; `ids` are the identifiers it can be cancelled by.
    struct Run {
        Body body;
        std::vector<CancelID> ids;
    };
    struct Cancel {
        CancelID id;
    };
    using Operation = std::variant<SendNow, Run, Cancel>;

    Effect() = default;

    static Effect none() { return {}; }
    static Effect send(Action action) { return Effect(SendNow{std::move(action)}); }
    // `body` runs on a worker thread; it should return soon after `stop` is requested.
    // An error it throws is reported as a programming mistake unless catching() turns
    // it into an action.
    static Effect run(Body body) { return Effect(Run{std::move(body), {}}); }
    static Effect cancel(CancelID id) { return Effect(Cancel{std::move(id)}); }

    template <class... Effects>
    static Effect merge(Effects... effects) {
        Effect merged;
        (merged.append(std::move(effects)), ...);
        return merged;
    }
    static Effect merge(std::vector<Effect> effects) {
        Effect merged;
        for (auto& effect : effects) {
            merged.append(std::move(effect));
        }
        return merged;
    }

    // Makes the work of this effect cancellable by `id`; with `cancelInFlight`, work
    // still running under `id` is cancelled before this one starts.
    Effect cancellable(CancelID id, bool cancelInFlight = false) && {
        for (auto& operation : operations_) {
            if (auto* run = std::get_if<Run>(&operation)) {
                run->ids.push_back(id);
            }
        }
        if (cancelInFlight) {
            operations_.insert(operations_.begin(), Cancel{std::move(id)});
        }
        return std::move(*this);
    }
    Effect cancellable(CancelID id, bool cancelInFlight = false) const& {
        return Effect(*this).cancellable(std::move(id), cancelInFlight);
    }

    // Turns an error of the handler's parameter type (a client's error, or
    // std::exception for every error) thrown by the work of this effect into the
    // action the handler returns, sent like any other: nothing once the effect is
    // cancelled. Other errors go on to the next catching(), then to the issue report.
    template <class Handler>
    Effect catching(Handler handler) && {
        using Error = typename detail::CaughtError<std::decay_t<Handler>>::type;
        static_assert(std::is_convertible_v<std::invoke_result_t<Handler&, const Error&>, Action>,
                      "catching() takes a function from the error to an action");
        for (auto& operation : operations_) {
            if (auto* run = std::get_if<Run>(&operation)) {
                run->body = [body = std::move(run->body), handler](Send<Action> send,
                                                                   std::stop_token stop) {
                    try {
                        body(send, std::move(stop));
                    } catch (const Error& error) {
                        send(handler(error));
                    }
                };
            }
        }
        return std::move(*this);
    }
    template <class Handler>
    Effect catching(Handler handler) const& {
        return Effect(*this).catching(std::move(handler));
    }

    // Lifts a child feature's effect into its parent's actions.
    template <class F>
    auto map(F transform) const -> Effect<std::invoke_result_t<F, Action>> {
        using Parent = std::invoke_result_t<F, Action>;
        Effect<Parent> lifted;
        for (const auto& operation : operations_) {
            std::visit(
                [&](const auto& op) {
                    using Op = std::decay_t<decltype(op)>;
                    if constexpr (std::is_same_v<Op, SendNow>) {
                        lifted.append(Effect<Parent>::send(transform(op.action)));
                    } else if constexpr (std::is_same_v<Op, Cancel>) {
                        lifted.append(Effect<Parent>::cancel(op.id));
                    } else {
                        auto body = [body = op.body, transform](Send<Parent> send,
                                                                std::stop_token stop) {
                            body(Send<Action>([send, transform](Action action) {
                                     send(transform(std::move(action)));
                                 }),
                                 std::move(stop));
                        };
                        lifted.append(Effect<Parent>(typename Effect<Parent>::Run{body, op.ids}));
                    }
                },
                operation);
        }
        return lifted;
    }

    bool isNone() const { return operations_.empty(); }
    const std::vector<Operation>& operations() const { return operations_; }

    void append(Effect other) {
        for (auto& operation : other.operations_) {
            operations_.push_back(std::move(operation));
        }
    }

    explicit Effect(Operation operation) { operations_.push_back(std::move(operation)); }

  private:
    std::vector<Operation> operations_;
};

}  // namespace dictova
