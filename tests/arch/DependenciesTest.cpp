/*
 * Checks how a dependency container resolves a client by its type. A client that was set wins;
 * otherwise a test container uses the type's testValue and a live one its liveValue, reporting an
 * issue when there is none. The same container hands out the clock, identifiers and dates.
 * IssueCapture collects the reports made while it is in scope, so each test opens it just before
 * the calls whose messages it compares.
 */
#include "arch/Dependencies.h"

#include <gtest/gtest.h>

#include "arch/DependencyKeys.h"
#include "arch/IssueReporting.h"
#include "arch/TestClock.h"
#include "arch/Unimplemented.h"

namespace dictova {
namespace {

enum class Sound { startRecording, cancel };
enum class Status { notDetermined, granted, denied };

// A client record shaped like the real ones: operations, a key, a test value
// made of placeholders.
struct SoundsClient {
    static constexpr std::string_view key = DependencyKeys::soundEffects;
    std::function<void(Sound)> play;
    std::function<Status()> status;
    std::function<std::string(int)> describe;

    static SoundsClient testValue() {
        return {
            unimplemented<void(Sound)>("SoundEffectsClient.play"),
            unimplemented<Status()>("PermissionClient.microphoneStatus", Status::notDetermined),
            unimplemented<std::string(int)>("SoundEffectsClient.describe"),
        };
    }
};

// The counterpart of SoundsClient: it offers both values, so a live container can resolve it
// without anything having been set.
struct SleepClient {
    static constexpr std::string_view key = DependencyKeys::sleepManagement;
    std::function<void()> preventSleep;
    static SleepClient testValue() {
        return {unimplemented<void()>("SleepManagementClient.preventSleep")};
    }
    static SleepClient liveValue() {
        return {[] {}};
    }
};

TEST(DependenciesTest, TestValuesReportUnimplementedOperationsAndReturnNeutralValues) {
    const auto dependencies = Dependencies::test();
    IssueCapture issues;
    const auto& sounds = dependencies.get<SoundsClient>();
    sounds.play(Sound::cancel);
    EXPECT_EQ(sounds.status(), Status::notDetermined);
    EXPECT_EQ(sounds.describe(3), "");
    EXPECT_EQ(issues.messages(), (std::vector<std::string>{
                                     "Unimplemented: 'SoundEffectsClient.play'",
                                     "Unimplemented: 'PermissionClient.microphoneStatus'",
                                     "Unimplemented: 'SoundEffectsClient.describe'",
                                 }));
}

TEST(DependenciesTest, ASetClientReplacesTheTestValueInThatContainerOnly) {
    auto dependencies = Dependencies::test();
    std::vector<Sound> played;
    // Starting from the test value keeps status and describe as reporting placeholders, so only
    // play is expected to be used.
    SoundsClient sounds = SoundsClient::testValue();
    sounds.play = [&](Sound sound) { played.push_back(sound); };

    // The copies are snapshots: this one, taken before set, keeps resolving to the test value,
    // while the one taken afterwards sees the replacement.
    const Dependencies before = dependencies;
    dependencies.set(sounds);
    const Dependencies after = dependencies;
    after.get<SoundsClient>().play(Sound::startRecording);
    EXPECT_EQ(played, std::vector<Sound>{Sound::startRecording});

    IssueCapture issues;
    before.get<SoundsClient>().play(Sound::cancel);
    // The one message comes from the placeholder in the earlier copy; the recording list still
    // holds just the sound played through the later copy.
    EXPECT_EQ(issues.messages().size(), 1u);
    EXPECT_EQ(played.size(), 1u);
}

TEST(DependenciesTest, LiveContainerFallsBackToLiveValuesAndReportsMissingOnes) {
    const auto dependencies = Dependencies::live();
    IssueCapture issues;
    dependencies.get<SleepClient>().preventSleep();
    EXPECT_TRUE(issues.messages().empty());

    // The lookup alone makes the report; no operation of the client has to be called.
    dependencies.get<SoundsClient>();
    EXPECT_EQ(issues.messages(),
              std::vector<std::string>{"No live value registered for dependency 'soundEffects'"});
    EXPECT_NE(dynamic_cast<ContinuousClock*>(dependencies.clock().get()), nullptr);
}

TEST(DependenciesTest, TestContainersRunOnATestClock) {
    auto dependencies = Dependencies::test();
    EXPECT_NE(dynamic_cast<TestClock*>(dependencies.clock().get()), nullptr);
    auto clock = std::make_shared<TestClock>();
    dependencies.setClock(clock);
    EXPECT_EQ(dependencies.clock(), clock);
    // Within this test program the process-wide choice is the test context, so code that asks for
    // it does not get live clients.
    EXPECT_EQ(Dependencies::forCurrentProcess().context(), Dependencies::Context::test);
}

TEST(DependenciesTest, IdentifiersAndDatesComeFromTheContainer) {
    auto dependencies = Dependencies::test();
    {
        IssueCapture issues;
        // Without generators, both calls report an issue and still return a default value, so the
        // code under test can go on.
        EXPECT_EQ(dependencies.uuid(), Uuid{});
        EXPECT_EQ(dependencies.now(), Date{});
        EXPECT_EQ(issues.messages(),
                  (std::vector<std::string>{"Unimplemented: 'uuid'", "Unimplemented: 'now'"}));
    }
    dependencies.set(UuidGenerator::incrementing());
    dependencies.set(DateGenerator::constant(Date{1234.5}));
    // The generator counts up from zero with each call, so the order in which code asks for
    // identifiers decides which one it gets.
    EXPECT_EQ(dependencies.uuid().string(), "00000000-0000-0000-0000-000000000000");
    EXPECT_EQ(dependencies.uuid().string(), "00000000-0000-0000-0000-000000000001");
    EXPECT_EQ(dependencies.now(), Date{1234.5});
    // Two separate live containers differ on their first identifier, so live identifiers do not
    // come from a counter restarted per container.
    EXPECT_NE(Dependencies::live().uuid(), Dependencies::live().uuid());
}

}  // namespace
}  // namespace dictova
