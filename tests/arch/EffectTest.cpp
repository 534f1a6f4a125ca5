/*
 * Checks that cancelling an effect also discards what it sends, and how map carries effects over
 * to a parent's action type. The loader's effect works on its own thread and sends its result back
 * as an action, which the store applies on the main executor. With ManualMainExecutor such an
 * action stays queued until runPending, so a test can put a cancellation exactly between the
 * sending and the applying. TestStore is used where the result arrives only after the
 * cancellation.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "arch/Store.h"
#include "arch/TestClock.h"
#include "arch/TestStore.h"
#include "arch/TimerFeature.h"

namespace dictova {
namespace {

using namespace std::chrono_literals;

// A load whose client blocks until the test lets it go, and ignores cancellation:
// what it sends after being cancelled must be dropped.
struct LoaderClient {
    static constexpr std::string_view key = "loader";
    std::function<int()> load;
    static LoaderClient testValue() {
        return {[] { return 0; }};
    }
};

struct LoaderFeature {
    struct State {
        std::optional<int> value;
        bool operator==(const State&) const = default;
    };
    struct Load {};
    struct Loaded {
        int value;
    };
    struct Cancel {};
    // Starts an unrelated effect that does nothing.
    struct Ping {};
    using Action = std::variant<Load, Loaded, Cancel, Ping>;

    // Load and Cancel are tied together by the id "load" alone; a different spelling in one of
    // them would leave the load running and its result accepted.
    static Effect<Action> reduce(State& state, const Action& action,
                                 const Dependencies& dependencies) {
        return std::visit(
            Overloaded{
                [&](const Load&) {
                    // The operation is copied out of the container here, so the effect's thread
                    // needs neither the container nor the state.
                    return Effect<Action>::run(
                               [load = dependencies.get<LoaderClient>().load](
                                   Send<Action> send, std::stop_token) { send(Loaded{load()}); })
                        .cancellable("load");
                },
                [&](const Loaded& loaded) {
                    state.value = loaded.value;
                    return Effect<Action>::none();
                },
                [&](const Cancel&) { return Effect<Action>::cancel("load"); },
                [&](const Ping&) {
                    return Effect<Action>::run([](Send<Action>, std::stop_token) {});
                },
            },
            action);
    }
};

TEST(EffectTest, ACancelledEffectSendsNothingAfterwards) {
    std::promise<int> result;
    // A shared future can be copied and read more than once, which a std::function capturing it
    // needs; a plain future can do neither.
    auto value = result.get_future().share();
    TestStore<LoaderFeature> store(LoaderFeature::State{}, [&](Dependencies& dependencies) {
        dependencies.set(LoaderClient{[value] { return value.get(); }});
    });
    store.timeout = 50ms;  // the load blocks on purpose, not on the test clock
    store.send(LoaderFeature::Load{});
    store.send(LoaderFeature::Cancel{});
    // The value is released only after the cancellation, so the load returns 7 and tries to send
    // Loaded to a store that has to drop it.
    result.set_value(7);
    store.finish();  // no Loaded arrived
}

TEST(EffectTest, AnActionSentJustBeforeTheCancellationIsDroppedToo) {
    auto main = std::make_shared<ManualMainExecutor>();
    Store<LoaderFeature> store(LoaderFeature::State{}, Dependencies::test(), main);
    store.send(LoaderFeature::Load{});
    // A pending entry shows that Loaded has been sent, though the state is unchanged because
    // nothing has run the queue yet.
    while (!main->hasPending()) {
        std::this_thread::sleep_for(1ms);
    }
    store.send(LoaderFeature::Cancel{});
    main->runPending();
    EXPECT_EQ(store.state().value, std::nullopt);

    // A cancellation covers the effects started before it and does not block the id: this second
    // load delivers the 0 of the test value.
    store.send(LoaderFeature::Load{});
    while (!main->hasPending()) {
        std::this_thread::sleep_for(1ms);
    }
    main->runPending();
    EXPECT_EQ(store.state().value, 0);
}

TEST(EffectTest, AQueuedActionOfAFinishedEffectIsDroppedWhenItIsCancelled) {
    // The load has sent and returned; another effect starts (and tidies finished
    // ones away) before the cancellation, all before the main thread gets to the
    // queued action.
    auto main = std::make_shared<ManualMainExecutor>();
    Store<LoaderFeature> store(LoaderFeature::State{}, Dependencies::test(), main);
    store.send(LoaderFeature::Load{});
    while (!main->hasPending()) {
        std::this_thread::sleep_for(1ms);
    }
    std::this_thread::sleep_for(20ms);  // lets the load's thread return
    store.send(LoaderFeature::Ping{});
    store.send(LoaderFeature::Cancel{});
    // Loaded is still in the queue here although its effect is over, so the store has to remember
    // the id beyond the end of the effect for Cancel to reach the action.
    main->runPending();
    EXPECT_EQ(store.state().value, std::nullopt);
}

TEST(EffectTest, MapLiftsEveryKindOfOperation) {
    struct Parent {
        archtest::TimerFeature::Action child;
    };
    using Child = archtest::TimerFeature::Action;
    auto effect = Effect<Child>::merge(Effect<Child>::send(archtest::TimerFeature::Tick{}),
                                       Effect<Child>::run([](Send<Child> send, std::stop_token) {
                                           send(archtest::TimerFeature::Stop{});
                                       }).cancellable("timer", true))
                      .map([](Child child) { return Parent{child}; });

    // merge keeps the order of its parts, and the true passed to cancellable puts a cancellation
    // of the same id before the run: send, cancel, run make three operations.
    ASSERT_EQ(effect.operations().size(), 3u);
    using Lifted = Effect<Parent>;
    EXPECT_TRUE(std::holds_alternative<archtest::TimerFeature::Tick>(
        std::get<Lifted::SendNow>(effect.operations()[0]).action.child));
    EXPECT_EQ(std::get<Lifted::Cancel>(effect.operations()[1]).id, CancelID("timer"));
    const auto& run = std::get<Lifted::Run>(effect.operations()[2]);
    EXPECT_EQ(run.ids, std::vector<CancelID>{CancelID("timer")});
    std::vector<Parent> sent;
    // Runs the lifted body by hand with a sender of parent actions. The body still sends a child's
    // Stop, which has to arrive wrapped in Parent.
    run.body(Send<Parent>([&](Parent parent) { sent.push_back(parent); }), std::stop_token{});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<archtest::TimerFeature::Stop>(sent[0].child));
}

}  // namespace
}  // namespace dictova
