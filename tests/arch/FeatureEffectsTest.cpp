// Effects of the kinds a large feature is made of, driven by a TestStore without a
// single real-time wait: one watching a shared value, one reading a client's stream,
// one whose client fails.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>

#include "arch/AsyncStream.h"
#include "arch/Dispatch.h"
#include "arch/IdleWait.h"
#include "arch/Operation.h"
#include "arch/Shared.h"
#include "arch/TestStore.h"
#include "core/log/LogCapture.h"

namespace dictova {
namespace {

using namespace std::chrono_literals;

// Fails by throwing its error, whose message is the one users see.
struct VolumeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The tests start from a default client and assign just the operation their effect calls. Each
// operation carries its own name.
struct VolumeClient {
    static constexpr std::string_view key = "volume";
    Operation<int()> load{"VolumeClient.load"};
    Operation<std::shared_ptr<AsyncStream<int>>()> levels{"VolumeClient.levels"};
    static VolumeClient testValue() { return {}; }
};

// The key is what connects the reducer's subscription with a test's changes: each call reaches the
// same value, which starts at 0. It outlives a single test, so the fixture resets it.
Shared<int> sharedVolume() {
    return Shared<int>::inMemory("featureEffectsTest.volume", 0);
}

// Effects never touch the state; they send actions, and the handlers for those actions change it.
// Watching and reading levels run until they are cancelled, Load ends after one answer, and
// Connect only stores what it carries.
struct VolumeFeature {
    struct State {
        int volume = 0;
        int level = 0;
        std::string error;
        std::string deviceName;      // private: it can name the user
        std::string serverPassword;  // secret
        bool operator==(const State&) const = default;

        // Supplies the names and privacy used when a state is described. A new member has to be
        // listed here by hand, while the defaulted comparison includes it without help, so a
        // difference could otherwise be found but not named.
        static constexpr auto fields() {
            return std::tuple{
                field("volume", &State::volume), field("level", &State::level),
                field("error", &State::error),
                field("deviceName", &State::deviceName, FieldPrivacy::privateValue),
                field("serverPassword", &State::serverPassword, FieldPrivacy::secret)};
        }
    };
    struct WatchVolume {
        bool operator==(const WatchVolume&) const = default;
    };
    struct StopWatching {
        bool operator==(const StopWatching&) const = default;
    };
    struct VolumeChanged {
        int volume;
        bool operator==(const VolumeChanged&) const = default;
        static constexpr auto fields() {
            return std::tuple{field("volume", &VolumeChanged::volume)};
        }
    };
    // Carries one private and one secret text, so the description tests can tell the two levels
    // apart within a single action.
    struct Connect {
        std::string deviceName;
        std::string password;
        bool operator==(const Connect&) const = default;
        static constexpr auto fields() {
            return std::tuple{field("deviceName", &Connect::deviceName, FieldPrivacy::privateValue),
                              field("password", &Connect::password, FieldPrivacy::secret)};
        }
    };
    struct ReadLevels {
        bool operator==(const ReadLevels&) const = default;
    };
    struct LevelChanged {
        int level;
        bool operator==(const LevelChanged&) const = default;
    };
    struct Load {
        bool operator==(const Load&) const = default;
    };
    struct Loaded {
        int volume;
        bool operator==(const Loaded&) const = default;
        static constexpr auto fields() { return std::tuple{field("volume", &Loaded::volume)}; }
    };
    struct LoadFailed {
        std::string message;
        bool operator==(const LoadFailed&) const = default;
    };
    using Action = std::variant<WatchVolume, StopWatching, VolumeChanged, ReadLevels, LevelChanged,
                                Load, Loaded, LoadFailed, Connect>;

    // One id for each long-running effect, so that restarting one leaves the other alone.
    enum class CancelID { watch, levels };

    static Effect<Action> reduce(State& state, const Action& action,
                                 const Dependencies& dependencies) {
        // Picks the overload of on that takes the alternative held by the action, so each
        // alternative in Action needs one.
        return dispatch<VolumeFeature>(state, action, dependencies);
    }

    // The true given to cancellable first cancels an effect running under the same id, so sending
    // WatchVolume twice leaves one subscription instead of two that would each send every change.
    static Effect<Action> on(State&, const WatchVolume&, const Dependencies&) {
        return Effect<Action>::run([](Send<Action> send, std::stop_token stop) {
                   // Changes arrive on the main thread; the effect only keeps the
                   // subscription until it is cancelled.
                   auto subscription = sharedVolume().subscribe(
                       [send](const int& volume) { send(VolumeChanged{volume}); });
                   // Returning at once would destroy the local subscription and end the
                   // notifications, so the body has to stay here until the stop.
                   waitUntilCancelled(stop);
               })
            .cancellable(CancelID::watch, true);
    }
    // Cancels both ids whichever effect is running; an id with nothing behind it does no harm, as
    // in the tests, which start only one of the two.
    static Effect<Action> on(State&, const StopWatching&, const Dependencies&) {
        return Effect<Action>::merge(Effect<Action>::cancel(CancelID::watch),
                                     Effect<Action>::cancel(CancelID::levels));
    }
    static Effect<Action> on(State& state, const VolumeChanged& changed, const Dependencies&) {
        state.volume = changed.volume;
        return Effect<Action>::none();
    }
    static Effect<Action> on(State&, const ReadLevels&, const Dependencies& dependencies) {
        return Effect<Action>::run([levels = dependencies.get<VolumeClient>().levels](
                                       Send<Action> send, std::stop_token stop) {
                   // The stream is asked for inside the effect, so the reducer itself calls no
                   // client operation.
                   auto stream = levels();
                   // Passing the stop token lets a cancellation end the wait for a value. The
                   // condition tests whether a value came, not the number itself, so a level of 0
                   // is sent on and the loop continues.
                   while (auto level = stream->next(stop)) {
                       send(LevelChanged{*level});
                   }
               })
            .cancellable(CancelID::levels, true);
    }
    static Effect<Action> on(State& state, const LevelChanged& changed, const Dependencies&) {
        state.level = changed.level;
        return Effect<Action>::none();
    }
    // An exception from load becomes an action only if it matches the handler's parameter type.
    // VolumeError turns into LoadFailed with its message; other types pass by the handler and are
    // reported as uncaught.
    static Effect<Action> on(State&, const Load&, const Dependencies& dependencies) {
        return Effect<Action>::run(
                   [load = dependencies.get<VolumeClient>().load](
                       Send<Action> send, std::stop_token) { send(Loaded{load()}); })
            .catching([](const VolumeError& error) -> Action { return LoadFailed{error.what()}; });
    }
    static Effect<Action> on(State& state, const Loaded& loaded, const Dependencies&) {
        state.volume = loaded.volume;
        // A success removes the message of an earlier failure. LoadFailed, in turn, leaves the
        // last known volume in place.
        state.error.clear();
        return Effect<Action>::none();
    }
    static Effect<Action> on(State& state, const LoadFailed& failed, const Dependencies&) {
        state.error = failed.message;
        return Effect<Action>::none();
    }
    static Effect<Action> on(State& state, const Connect& connect, const Dependencies&) {
        state.deviceName = connect.deviceName;
        state.serverPassword = connect.password;
        return Effect<Action>::none();
    }
};

using Feature = VolumeFeature;

// A step that waited for its timeout would make the test last minutes.
constexpr auto generousTimeout = 20s;

class FeatureEffectsTest : public ::testing::Test {
  protected:
    // Runs after the stores of the test body are gone, so resetting the shared values cannot
    // disturb a running effect. The limit is 10 s, half the timeout, so even one step that waited
    // its full 20 s makes the test fail.
    ~FeatureEffectsTest() override {
        resetSharedValuesForTesting();
        EXPECT_LT(std::chrono::steady_clock::now() - started_, generousTimeout / 2)
            << "a step waited for its timeout instead of seeing the effects idle";
    }

    // Set when the fixture is constructed, before the test body starts, so the measured time
    // covers the whole body.
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

TEST_F(FeatureEffectsTest, AnEffectWatchingASharedValueReceivesItsChanges) {
    TestStore<Feature> store(Feature::State{});
    store.timeout = generousTimeout;
    store.send(Feature::WatchVolume{});
    // The first action expected is for 3: the 0 that the value held at subscription is not sent as
    // a change.
    sharedVolume().set(3);
    store.receive(Feature::VolumeChanged{3}, [](auto& state) { state.volume = 3; });
    // A change made in place is announced like one made with set: 3 plus 2 arrives as 5.
    sharedVolume().withLock([](int& volume) { volume += 2; });
    store.receive(Feature::VolumeChanged{5}, [](auto& state) { state.volume = 5; });
    store.send(Feature::StopWatching{});
    sharedVolume().set(9);  // nobody watches any more: nothing is received
    store.finish();
}

TEST_F(FeatureEffectsTest, AnEffectReadingAClientStreamReceivesEveryValue) {
    auto levels = std::make_shared<AsyncStream<int>>();
    TestStore<Feature> store(Feature::State{}, [&](Dependencies& dependencies) {
        VolumeClient client;
        // The effect and the test share this one stream, so what the test yields below is what the
        // effect reads.
        client.levels = [levels] { return levels; };
        dependencies.set(client);
    });
    store.timeout = generousTimeout;
    store.send(Feature::ReadLevels{});
    // Both values are yielded before the first receive, so the stream and the store have to keep
    // them, and in this order.
    levels->yield(1);
    levels->yield(2);
    store.receive(Feature::LevelChanged{1}, [](auto& state) { state.level = 1; });
    store.receive(Feature::LevelChanged{2}, [](auto& state) { state.level = 2; });
    store.send(Feature::StopWatching{});
    // The reader was cancelled just before, so this value must not have become a LevelChanged by
    // the time finish checks.
    levels->yield(3);
    store.finish();
}

TEST_F(FeatureEffectsTest, AClientErrorBecomesTheActionTheReducerChose) {
    struct Case {
        const char* name;
        std::function<int()> load;
        Feature::Action expected;
        std::function<void(Feature::State&)> change;
    };
    const std::vector<Case> cases = {
        {"the client answers", [] { return 7; }, Feature::Loaded{7},
         [](auto& state) { state.volume = 7; }},
        {"the client fails with its error",
         []() -> int { throw VolumeError("The sound server is not running."); },
         Feature::LoadFailed{"The sound server is not running."},
         [](auto& state) { state.error = "The sound server is not running."; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new store for each case starts from an empty state, so the message of one case cannot
        // satisfy the expectation of another.
        TestStore<Feature> store(Feature::State{}, [&](Dependencies& dependencies) {
            VolumeClient client;
            client.load = c.load;
            dependencies.set(client);
        });
        store.timeout = generousTimeout;
        store.send(Feature::Load{});
        // The expected action and the expected state change are checked together: 7 has to arrive
        // in Loaded and end up in volume, the message in LoadFailed and in error.
        store.receive(c.expected, c.change);
    }
}

TEST_F(FeatureEffectsTest, AnErrorOfAnotherTypeIsStillReported) {
    // Declared outside the inner block so that it outlives the store: the messages are compared
    // after the store is destroyed, when the failed effect has had its report made.
    IssueCapture issues;
    {
        TestStore<Feature> store(Feature::State{}, [&](Dependencies& dependencies) {
            VolumeClient client;
            // logic_error and VolumeError share only the base std::exception, so the handler given
            // to catching does not match and no action is sent.
            client.load = []() -> int { throw std::logic_error("not a volume error"); };
            dependencies.set(client);
        });
        store.timeout = generousTimeout;
        store.send(Feature::Load{});
    }
    EXPECT_EQ(issues.messages(), std::vector<std::string>{
                                     "An effect ended with an uncaught error: not a volume error"});
}

TEST_F(FeatureEffectsTest, AWrongExpectationNamesTheFieldThatDiffersWithBothValues) {
    IssueCapture issues;
    {
        TestStore<Feature> store(Feature::State{}, [&](Dependencies& dependencies) {
            VolumeClient client;
            client.load = [] { return 7; };
            dependencies.set(client);
        });
        store.send(Feature::Load{});
        // The reducer stores 7, so the expected 8 is wrong on purpose. The mismatch is reported as
        // an issue and the test continues. The next report lists only Connect's fields, so the
        // comparison goes on from the real state, not from the wrong expectation.
        store.receive(Feature::Loaded{7}, [](auto& state) { state.volume = 8; });
        store.send(Feature::Connect{"Jane's headset", "hunter2"}, [](auto& state) {
            state.deviceName = "Jane's speakers";
            // The comparison still notices that the secrets differ, but the report shows the same
            // placeholder for both, so it tells which field is wrong without revealing either
            // value.
            state.serverPassword = "hunter3";
        });
    }
    EXPECT_EQ(issues.messages(),
              (std::vector<std::string>{
                  "The state after receiving VolumeFeature::Loaded(volume: 7) is not the expected "
                  "one\n  state.volume: expected 8, got 7",
                  "The state after sending VolumeFeature::Connect(deviceName: \"Jane's headset\", "
                  "password: <secret>) is not the expected one\n"
                  "  state.deviceName: expected \"Jane's speakers\", got \"Jane's headset\"\n"
                  "  state.serverPassword: expected <secret>, got <secret>",
              }));
}

// The three cases give the rule for private fields: they are shown while testing or while private
// logging is on, and hidden when both are off. The secret is hidden in each case.
TEST(DescribeTest, PrivateFieldsReachLogsOnlyWithPrivateLoggingAndSecretsNever) {
    const Feature::Connect connect{"Jane's headset", "hunter2"};
    struct Case {
        bool testing;
        bool privateLogging;
        std::string expected;
    };
    const Case cases[] = {
        {true, false, "VolumeFeature::Connect(deviceName: \"Jane's headset\", password: <secret>)"},
        {false, true, "VolumeFeature::Connect(deviceName: \"Jane's headset\", password: <secret>)"},
        {false, false, "VolumeFeature::Connect(deviceName: <private>, password: <secret>)"},
    };
    for (const auto& c : cases) {
        setTesting(c.testing);
        // Lasts for one pass of the loop, so a case does not inherit the logging choice of the one
        // before. The testing flag has no such scope and is set anew each time.
        ScopedPrivateLogging privateLogging(c.privateLogging);
        // The whole variant is described, yet the text names the alternative it holds, with the
        // feature's real type name rather than the alias Feature.
        EXPECT_EQ(describe(Feature::Action(connect)), c.expected);
    }
    // The flag is global and the last case turned it off; later tests in the same process would
    // otherwise run as if outside a test.
    setTesting(true);
}

}  // namespace
}  // namespace dictova
