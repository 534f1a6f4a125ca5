// The plain settings actions: login item, sleep and media switches, history, word rules, the
// transcription mode and the cloud vendor, and the reactions to the two children.
#include <fstream>

#include "features/settings/SettingsFixture.h"

namespace dictova::testing {
namespace {

using GeneralSettingsTest = SettingsTest;
using ModelAction = ModelDownloadFeature::Action;

// The follow-up expected wherever a setting affects which models are on offer. It is kept as a
// whole action so that received and sent actions can be compared with it directly.
const Action fetchModels = Feature::ModelDownload{ModelDownloadFeature::FetchModels{}};

// Switching to cloud mode fills in the vendor's default model only if none is chosen, shows the
// privacy notice unless it has been seen, and then sends two follow-ups: the model reload and the
// load of the key mask. A vendor without a default, such as "other", keeps an empty model.
TEST_F(GeneralSettingsTest, TransitionsToCloudModeFollowVendorModelAndNotice) {
    struct Row {
        const char* name;
        std::string vendor;
        std::string model;
        bool noticeSeen;
        std::string expectedModel;
        bool showsNotice;
    };
    const Row rows[] = {
        {"groq without a model", "groq", "", false, "whisper-large-v3-turbo", true},
        {"a model already chosen", "groq", "whisper-large-v3", false, "whisper-large-v3", true},
        {"an unknown vendor", "other", "", false, "", true},
        {"the notice already seen", "openai", "", true, "gpt-4o-transcribe", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        setSettings([&](DictovaSettings& s) {
            // Starts from the defaults because the run before this one stored "cloud" as the mode
            // and possibly a model. Without the reset, later rows would no longer test a
            // transition.
            s = DictovaSettings{};
            s.cloudTranscriptionVendor = row.vendor;
            s.cloudTranscriptionModel = row.model;
            s.hasSeenCloudPrivacyNotice = row.noticeSeen;
        });
        makeStore();
        store->send(Feature::SetTranscriptionMode{"cloud"},
                    [&](State& s) { s.showCloudPrivacyNotice = row.showsNotice; });
        // The two follow-ups are expected in this order, the model reload before the key mask.
        store->receive(fetchModels);
        store->receive(Feature::LoadCloudApiKeyMask{});
        // "other" has no keyring account, so its load ends without an answer. The known vendors do
        // answer, with no mask, because the keyring is empty.
        if (row.vendor != "other") {
            store->receive(Feature::CloudApiKeyMaskLoaded{std::nullopt});
        }
        store->finish();
        EXPECT_EQ(settings().transcriptionMode, "cloud");
        EXPECT_EQ(settings().cloudTranscriptionModel, row.expectedModel);
    }
}

// The mode string is stored as given, even when it is unknown. Unlike "cloud", these modes choose
// no model, show no notice and load no key.
TEST_F(GeneralSettingsTest, LocalAndUnknownModesOnlyReloadTheModels) {
    for (const std::string mode : {"local", "system", "whatever"}) {
        SCOPED_TRACE(mode);
        makeStore();
        store->send(Feature::SetTranscriptionMode{mode});
        store->receive(fetchModels);
        store->finish();
        EXPECT_EQ(settings().transcriptionMode, mode);
        EXPECT_EQ(settings().cloudTranscriptionModel, "");
    }
}

// A change of vendor overwrites the chosen model, whereas the switch to cloud mode keeps it:
// "kept-model" becomes "scribe_v2_realtime" for elevenlabs. A vendor without a default leaves the
// old model in place.
TEST_F(GeneralSettingsTest, ChangingTheVendorReplacesTheModelAndLoadsItsKey) {
    struct Row {
        std::string vendor;
        std::string expectedModel;
    };
    const Row rows[] = {{"mistral", "voxtral-mini-transcribe-realtime-2602"},
                        {"elevenlabs", "scribe_v2_realtime"},
                        {"other", "kept-model"}};
    // Only mistral has a stored key, so the three rows cover the three results of a load: a mask,
    // an answer without a mask, and no answer at all for "other".
    keyring.items["dictova_mistral_key"] = "mistral-key-123";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.vendor);
        // Puts back the model that the previous row replaced, so that the last row can show it
        // being kept.
        setSettings([](DictovaSettings& s) { s.cloudTranscriptionModel = "kept-model"; });
        makeStore();
        store->send(Feature::SetCloudVendor{row.vendor});
        store->receive(Feature::LoadCloudApiKeyMask{});
        if (row.vendor == "mistral") {
            store->receive(Feature::CloudApiKeyMaskLoaded{"mi\u2022\u2022\u2022\u202223"},
                           [](State& s) { s.cloudApiKeyMask = "mi\u2022\u2022\u2022\u202223"; });
        } else if (row.vendor == "elevenlabs") {
            store->receive(Feature::CloudApiKeyMaskLoaded{std::nullopt});
        }
        store->finish();
        EXPECT_EQ(settings().cloudTranscriptionVendor, row.vendor);
        EXPECT_EQ(settings().cloudTranscriptionModel, row.expectedModel);
    }
}

// Switching history off empties the list, but it deletes a recording only if the file lies in the
// app's Recordings folder. A row pointing elsewhere disappears while its file stays.
TEST_F(GeneralSettingsTest, TurningHistoryOffRemovesEveryRowAndItsRecording) {
    const auto recordings = home.appFolder() / "Recordings";
    std::filesystem::create_directories(recordings);
    const auto outside = home.root() / "keep.wav";
    TestHome::write(outside, "RIFF");
    TranscriptionHistory history;
    for (int i = 0; i < 3; ++i) {
        const auto file = recordings / ("take" + std::to_string(i) + ".wav");
        TestHome::write(file, "RIFF");
        Transcript row;
        row.audioPath = file;
        history.history.push_back(row);
    }
    // A row pointing outside our folder: its file is not ours to remove.
    Transcript foreign;
    foreign.audioPath = outside;
    history.history.push_back(foreign);
    transcriptionHistory().set(history);

    makeStore();
    // Switching history on removes nothing, so all four rows are still there: the three recordings
    // and the foreign one.
    store->send(Feature::ToggleSaveTranscriptionHistory{true});
    EXPECT_EQ(transcriptionHistory().get().history.size(), 4u);

    store->send(Feature::ToggleSaveTranscriptionHistory{false});
    store->finish();
    EXPECT_FALSE(settings().saveTranscriptionHistory);
    EXPECT_TRUE(transcriptionHistory().get().history.empty());
    // The folder itself must survive as well, since is_empty throws for a path that does not
    // exist.
    EXPECT_TRUE(std::filesystem::is_empty(recordings));
    EXPECT_TRUE(std::filesystem::exists(outside));
}

TEST_F(GeneralSettingsTest, WordRulesAreAddedAtTheEndAndRemovedById) {
    // Starts from an empty list so that the counts below cover only the rules added here.
    setSettings([](DictovaSettings& s) { s.wordRemovals.clear(); });
    makeStore();
    store->send(Feature::AddWordRemoval{});
    store->send(Feature::AddWordRemoval{});
    store->send(Feature::AddWordRemapping{});
    // A copy, so the ids of both rules remain at hand after the stored list has shrunk.
    auto removals = settings().wordRemovals;
    ASSERT_EQ(removals.size(), 2u);
    EXPECT_NE(removals[0].id, removals[1].id);
    EXPECT_TRUE(removals[0].isEnabled && removals[1].isEnabled);
    EXPECT_EQ(removals[0].pattern, "");
    ASSERT_EQ(settings().wordRemappings.size(), 1u);

    // Removing the first of two rules shows that the id decides, because the survivor must be the
    // second. The random id further down matches nothing and must leave the list alone.
    store->send(Feature::RemoveWordRemoval{removals[0].id});
    store->send(Feature::RemoveWordRemapping{settings().wordRemappings[0].id});
    store->send(Feature::RemoveWordRemoval{Uuid::random()});
    ASSERT_EQ(settings().wordRemovals.size(), 1u);
    EXPECT_EQ(settings().wordRemovals[0].id, removals[1].id);
    EXPECT_TRUE(settings().wordRemappings.empty());
}

// The scratchpad focus is a shared value of its own and is not part of the stored settings, hence
// the separate check.
TEST_F(GeneralSettingsTest, SwitchesAreStored) {
    makeStore();
    store->send(Feature::TogglePreventSystemSleep{false});
    store->send(Feature::SetRecordingAudioBehavior{RecordingAudioBehavior::mute});
    store->send(Feature::SetRemappingScratchpadFocused{true});
    EXPECT_FALSE(settings().preventSystemSleep);
    EXPECT_EQ(settings().recordingAudioBehavior, RecordingAudioBehavior::mute);
    EXPECT_TRUE(isRemappingScratchpadFocused().get());
}

// The switch has to change two things together: the registration of the login item and the stored
// setting.
TEST_F(GeneralSettingsTest, TheLoginItemFollowsTheSwitch) {
    makeStore();
    store->send(Feature::ToggleOpenOnLogin{true});
    store->finish();
    EXPECT_TRUE(loginItemRegistered);
    EXPECT_TRUE(settings().openOnLogin);

    makeStore();
    store->send(Feature::ToggleOpenOnLogin{false});
    store->finish();
    EXPECT_FALSE(loginItemRegistered);
    EXPECT_FALSE(settings().openOnLogin);
}

// After a failed change the setting takes the actual state of the login item, not the requested
// one. Both directions are covered: a failed registration leaves the setting off, and a failed
// removal leaves it on.
TEST_F(GeneralSettingsTest, AFailedLoginItemChangeStoresWhatIsOnDisk) {
    LogCapture log(LogCapture::Output::silenced);
    loginItemFails = true;
    makeStore();
    store->send(Feature::ToggleOpenOnLogin{true});
    store->finish();
    EXPECT_FALSE(settings().openOnLogin);
    EXPECT_TRUE(log.contains(LogLevel::error, "Settings", "Failed to register the login item"));

    // loginItemFails is still true from above. Registration and setting both start as on, so the
    // failed removal must leave the setting on.
    loginItemRegistered = true;
    setSettings([](DictovaSettings& s) { s.openOnLogin = true; });
    makeStore();
    store->send(Feature::ToggleOpenOnLogin{false});
    store->finish();
    EXPECT_TRUE(settings().openOnLogin);
}

// The models are reloaded when a language is chosen and when a download or a deletion completes.
// The start of either, and a failure to list the locales, leads to no effect.
TEST_F(GeneralSettingsTest, LanguagePackChangesReloadTheModels) {
    // The settings step alone: the language-pack child's own effects are its business.
    struct Row {
        const char* name;
        SystemASRFeature::Action action;
        bool reloads;
    };
    const auto done = Outcome<Done>::success(Done{});
    const Row rows[] = {
        {"download started", SystemASRFeature::DownloadLocale{"de-DE"}, false},
        {"language chosen", SystemASRFeature::SelectLocale{"de-DE"}, true},
        {"download finished", SystemASRFeature::DownloadCompleted{"de-DE", done}, true},
        {"language deleted", SystemASRFeature::DeleteCompleted{"de-DE", done}, true},
        {"language pack delete started", SystemASRFeature::DeleteLocale{"de-DE"}, false},
        {"locales failed", SystemASRFeature::LocalesLoadFailed{"no engine"}, false},
    };
    const auto dependencies = Dependencies::test();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        State state;
        const auto effect =
            Feature::reduceSettings(state, Feature::SystemASR{row.action}, dependencies);
        if (!row.reloads) {
            EXPECT_TRUE(effect.isNone());
            continue;
        }
        // The reload has to be a single action sent at once, not the result of background work.
        // The pointer check comes first because the next line dereferences it.
        ASSERT_EQ(effect.operations().size(), 1u);
        const auto* sent = std::get_if<Effect<Action>::SendNow>(&effect.operations()[0]);
        ASSERT_NE(sent, nullptr);
        EXPECT_EQ(sent->action, fetchModels);
    }
}

}  // namespace
}  // namespace dictova::testing
