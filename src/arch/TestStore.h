// Drives a feature in a test and checks every step exhaustively: each action's
// exact state change, every action its effects send back, and that no effect is
// still running when the test ends. Time moves only through clock().advance() or
// advance(). Failures go through the issue reporter, so they fail the running
// test (or land in an IssueCapture).
//
// While it lives, its main thread is the process's main executor: what shared
// values, clients and key monitors post to the main thread runs within its steps.
//
//     TestStore<TimerFeature> store(TimerFeature::State{});
//     store.send(TimerFeature::Start{}, [](auto& state) { state.isRunning = true; });
//     store.advance(std::chrono::seconds(1));
//     store.receive(TimerFeature::Tick{}, [](auto& state) { state.count = 1; });
//
// Shared values in the state compare by identity; check what they hold with get().
#pragma once

#include <algorithm>
#include <chrono>
#include <concepts>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <thread>

#include "arch/Describe.h"
#include "arch/IssueReporting.h"
#include "arch/Store.h"
#include "arch/TestClock.h"

namespace dictova {

template <class Feature>
class TestStore {
  public:
    using State = typename Feature::State;
    using Action = typename Feature::Action;
    using Change = std::function<void(State&)>;

    static_assert(std::equality_comparable<State>,
                  "A TestStore compares states: give the State an operator== "
                  "(`bool operator==(const State&) const = default;`)");

    // Dependencies start from test values; `prepare` sets the ones the test needs.
    explicit TestStore(State initial, const std::function<void(Dependencies&)>& prepare = {})
        : baseline_(initial) {
        Dependencies dependencies = Dependencies::test();
        if (prepare) {
            prepare(dependencies);
        }
        clock_ = std::dynamic_pointer_cast<TestClock>(dependencies.clock());
        if (!clock_) {
            reportIssue("A TestStore runs on a TestClock; the clock given was replaced");
            clock_ = std::make_shared<TestClock>();
            dependencies.setClock(clock_);
        }
        store_ = std::make_shared<detail::RootStore<Feature>>(std::move(initial),
                                                              std::move(dependencies), executor_);
        store_->onReduced = [this](const Action& action, bool fromEffect) {
            if (fromEffect) {
                received_.push_back({action, store_->state(), ignored_ && ignored_(action)});
            } else {
                afterSend_ = store_->state();
            }
        };
        clock_->setSettleHook([this] { settle(); });
    }

    ~TestStore() {
        finish();
        clock_->setSettleHook({});
    }

    TestStore(const TestStore&) = delete;
    TestStore& operator=(const TestStore&) = delete;

    const State& state() const { return store_->state(); }
    TestClock& clock() { return *clock_; }

    // How long a step waits for effects that are neither finished nor idle (a fake
    // client that blocks), and how long receive() waits for an action.
    std::chrono::milliseconds timeout = std::chrono::seconds(1);

    // Sends `action`; the state must change exactly as `expectedChange` does to the
    // state after the previous step (no change when it is empty).
    void send(Action action, Change expectedChange = {},
              std::source_location where = std::source_location::current()) {
        settle();
        if (!received_.empty()) {
            reportIssue("Must handle " + std::to_string(received_.size()) +
                            " received action(s) before sending " + describe(action) + ": " +
                            receivedList(),
                        where);
            received_.clear();
        }
        const std::string name = describe(action);
        afterSend_.reset();
        store_->send(std::move(action));
        check("sending " + name, *afterSend_, expectedChange, where);
        settle();
    }

    // The next action an effect sent must equal `expected` and change the state as
    // `expectedChange` does.
    void receive(const Action& expected, Change expectedChange = {},
                 std::source_location where =
                     std::source_location::current()) requires std::equality_comparable<Action> {
        receiveMatching([&](const Action& action) { return action == expected; },
                        describe(expected), expectedChange, where);
    }

    // The next action an effect sent must be of the case `Case`, whatever it holds.
    template <class Case>
    void receive(Change expectedChange = {},
                 std::source_location where = std::source_location::current()) {
        receiveMatching([](const Action& action) { return std::holds_alternative<Case>(action); },
                        detail::demangledTypeName(typeid(Case)), expectedChange, where);
    }

    void advance(Clock::Duration duration) {
        clock_->advance(duration);
        settle();
    }

    // Drops the received actions not yet checked; the state they left is what the next step
    // is compared against.
    void skipReceivedActions() {
        settle();
        if (!received_.empty()) {
            baseline_ = received_.back().state;
            received_.clear();
        }
    }

    // Received actions that match are reduced but not checked: a parent's test leaves a
    // child's own answers to the child's tests. Their state changes count as expected, in the
    // order they happened.
    void ignoreReceived(std::function<bool(const Action&)> matches) {
        ignored_ = std::move(matches);
    }

    // Cancels the effects still running, for a test that ends while a long-lived
    // effect (a monitor, a keep-alive loop) is meant to be running.
    void cancelInFlightEffects() {
        store_->effects().cancelAll();
        settle();
    }

    // Fails for unchecked received actions and for effects still running. Runs at
    // destruction unless called before.
    void finish(std::source_location where = std::source_location::current()) {
        if (finished_) {
            return;
        }
        finished_ = true;
        settle(true);
        if (!received_.empty()) {
            reportIssue("The store received " + std::to_string(received_.size()) +
                            " action(s) that the test did not check: " + receivedList(),
                        where);
        }
        if (const auto running = store_->effects().running(); running > 0) {
            reportIssue(std::to_string(running) +
                            " effect(s) still running at the end of the test; let them finish "
                            "or cancel them",
                        where);
        }
        store_->effects().cancelAll();
    }

  private:
    struct Received {
        Action action;
        State state;
        bool ignored = false;
    };

    // Takes the ignored actions that are next in line as checked.
    void consumeIgnored() {
        while (!received_.empty() && received_.front().ignored) {
            baseline_ = std::move(received_.front().state);
            received_.pop_front();
        }
    }

    void receiveMatching(const std::function<bool(const Action&)>& matches,
                         const std::string& expected, const Change& expectedChange,
                         std::source_location where) {
        settle();
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (received_.empty() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            settle();
        }
        if (received_.empty()) {
            reportIssue("Expected to receive " + expected + ", but no action was received", where);
            return;
        }
        Received next = std::move(received_.front());
        received_.pop_front();
        if (!matches(next.action)) {
            reportIssue("Received " + describe(next.action) + " instead of " + expected, where);
        }
        check("receiving " + describe(next.action), next.state, expectedChange, where);
    }

    void check(const std::string& step, const State& actual, const Change& expectedChange,
               std::source_location where) {
        State expected = baseline_;
        if (expectedChange) {
            expectedChange(expected);
        }
        if (!(expected == actual)) {
            std::string message = expectedChange
                                      ? "The state after " + step + " is not the expected one"
                                      : "The state changed unexpectedly after " + step;
            if constexpr (HasFields<State>) {
                for (const auto& line : describeDifferences("state", expected, actual)) {
                    message += "\n  " + line;
                }
            } else if constexpr (requires(std::ostream & out, const State& s) { out << s; }) {
                message +=
                    "\n  expected: " + describe(expected) + "\n    actual: " + describe(actual);
            }
            reportIssue(message, where);
        }
        baseline_ = actual;
    }

    // Runs what was posted to the main thread until every effect has either returned
    // or is idle: asleep on a clock, waiting for a stream or for its cancellation (or
    // the timeout passed).
    //
    // At the end of a test, cancelled effects get longer: they were told to stop and
    // will, but a loaded machine may take a while to schedule them.
    void settle(bool waitForStopping = false) {
        runEffects(waitForStopping);
        consumeIgnored();
    }

    void runEffects(bool waitForStopping) {
        const auto start = std::chrono::steady_clock::now();
        const auto stoppingDeadline =
            start + (waitForStopping
                         ? std::max<std::chrono::milliseconds>(timeout, std::chrono::seconds(5))
                         : timeout);
        for (;;) {
            executor_->runPending();
            const bool quiet = store_->effects().busy() == 0;
            if (quiet && !executor_->hasPending()) {
                return;
            }
            const auto now = std::chrono::steady_clock::now();
            if (now >= start + timeout &&
                (store_->effects().stopping() == 0 || now >= stoppingDeadline)) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }

    std::string receivedList() const {
        std::string list;
        for (const auto& received : received_) {
            list += (list.empty() ? "" : ", ") + describe(received.action);
        }
        return list;
    }

    std::shared_ptr<ManualMainExecutor> executor_ = std::make_shared<ManualMainExecutor>();
    ScopedMainExecutor mainExecutorScope_{executor_};
    std::shared_ptr<TestClock> clock_;
    State baseline_;
    std::optional<State> afterSend_;
    std::deque<Received> received_;
    std::function<bool(const Action&)> ignored_;
    bool finished_ = false;
    std::shared_ptr<detail::RootStore<Feature>> store_;
};

}  // namespace dictova
