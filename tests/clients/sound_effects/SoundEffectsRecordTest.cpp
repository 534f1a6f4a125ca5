#include <gtest/gtest.h>

#include "arch/IssueReporting.h"
#include "clients/sound_effects/SoundEffectsClient.h"

namespace dictova {
namespace {

TEST(SoundEffectTest, RawValuesRoundTripExactly) {
    const std::vector<std::string_view> raws{"pasteTranscript", "startRecording", "stopRecording",
                                             "cancel"};
    // Fatal, because the loop indexes both lists together. A new effect needs its name added
    // above, at the same position as in allSoundEffects.
    ASSERT_EQ(allSoundEffects.size(), raws.size());
    for (std::size_t i = 0; i < raws.size(); ++i) {
        EXPECT_EQ(rawValue(allSoundEffects[i]), raws[i]);
        // The type_identity argument carries no data; it tells fromRawValue which enum to look in.
        EXPECT_EQ(fromRawValue(std::type_identity<SoundEffect>{}, raws[i]), allSoundEffects[i]);
    }
    // Matching is exact: a capital letter or an empty string gives nullopt.
    EXPECT_EQ(fromRawValue(std::type_identity<SoundEffect>{}, "Cancel"), std::nullopt);
    EXPECT_EQ(fromRawValue(std::type_identity<SoundEffect>{}, ""), std::nullopt);
}

TEST(SoundEffectsClientRecordTest, TestValueReportsEachUnimplementedCall) {
    IssueCapture issues;
    const auto client = SoundEffectsClient::testValue();
    client.play(SoundEffect::startRecording);
    client.stop(SoundEffect::cancel);
    client.stopAll();
    client.preloadSounds();
    EXPECT_EQ(issues.messages(), (std::vector<std::string>{
                                     "Unimplemented: 'SoundEffectsClient.play'",
                                     "Unimplemented: 'SoundEffectsClient.stop'",
                                     "Unimplemented: 'SoundEffectsClient.stopAll'",
                                     "Unimplemented: 'SoundEffectsClient.preloadSounds'",
                                 }));
}

}  // namespace
}  // namespace dictova
