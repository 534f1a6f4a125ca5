// The settings feature as a whole: the order of its steps, its bindings, its shared flags, and
// that typed keys never print.
#include "arch/IssueReporting.h"
#include "features/settings/SettingsFixture.h"

namespace dictova::testing {
namespace {

using SettingsFeatureTest = SettingsTest;

TEST_F(SettingsFeatureTest, ASelectedModelPatternIsStoredAfterTheChildsWrite) {
    State initial;
    initial.modelDownload.availableModels = {
        {"ggml-base", ModelHealthStatus::downloaded()},
        {"ggml-large-v3", ModelHealthStatus::downloaded()},
    };
    makeStore(std::move(initial));
    // Every value the settings hold, in the order they were written.
    std::vector<std::string> written;
    auto subscription = dictovaSettings().subscribe(
        [&](const DictovaSettings& s) { written.push_back(s.selectedModel); });
    store->send(Feature::ModelDownload{ModelDownloadFeature::SelectModel{"*large*"}});
    store->finish();
    // The child resolves the pattern against the listed models; the settings step then keeps
    // the pattern as sent, so the next model list resolves it afresh.
    EXPECT_EQ(written, (std::vector<std::string>{"ggml-large-v3", "*large*"}));
    EXPECT_EQ(settings().selectedModel, "*large*");
}

TEST_F(SettingsFeatureTest, TheInMemoryFlagsStartFalseAtEveryLaunch) {
    {
        State state;
        state.isSettingHotKey.set(true);
        state.isSettingPasteLastTranscriptHotkey.set(true);
        state.isRemappingScratchpadFocused.set(true);
        state.isCloudApiKeySet.set(true);
    }
    resetSharedValuesForTesting();  // the next launch
    State state;
    EXPECT_FALSE(state.isSettingHotKey.get());
    EXPECT_FALSE(state.isSettingPasteLastTranscriptHotkey.get());
    EXPECT_FALSE(state.isRemappingScratchpadFocused.get());
    EXPECT_FALSE(state.isCloudApiKeySet.get());
}

TEST_F(SettingsFeatureTest, EveryBindingPostsUpdateAppModeOnce) {
    makeStore();
    store->send(Feature::BindingAction{
        Feature::Binding::setting("showDockIcon", &DictovaSettings::showDockIcon, false)});
    store->send(Feature::BindingAction{Feature::Binding::cloudApiKeyInput("sk-typed")},
                [](State& s) { s.cloudApiKeyInput = "sk-typed"; });
    store->send(Feature::BindingAction{Feature::Binding::state(
                    "shouldFlashModelSection", &State::shouldFlashModelSection, true)},
                [](State& s) { s.shouldFlashModelSection = true; });
    store->finish();
    EXPECT_EQ(calls.all(), (std::vector<std::string>{"post(UpdateAppMode)", "post(UpdateAppMode)",
                                                     "post(UpdateAppMode)"}));
    EXPECT_FALSE(settings().showDockIcon);
}

TEST_F(SettingsFeatureTest, ASettingsBindingWritesOnlyItsField) {
    makeStore();
    // Another holder changed a different field after this store read the settings.
    setSettings([](DictovaSettings& s) { s.soundEffectsVolume = 0.7; });
    store->send(Feature::BindingAction{Feature::Binding::setting(
        "useClipboardPaste", &DictovaSettings::useClipboardPaste, false)});
    store->finish();
    EXPECT_FALSE(settings().useClipboardPaste);
    EXPECT_EQ(settings().soundEffectsVolume, 0.7);
}

TEST_F(SettingsFeatureTest, TypedKeysNeverPrint) {
    const std::string key = "sk-very-secret-key";
    State state;
    state.cloudApiKeyInput = key;
    state.aiEnhanceApiKeyInput = key;
    state.pendingKeychainAction = Feature::PendingKeychainAction::saveCloud(key);
    const std::vector<std::string> texts = {
        describe(state, true),
        describe(Action(Feature::SaveCloudApiKey{key}), true),
        describe(Action(Feature::SaveAIEnhanceApiKey{key}), true),
        describe(Action(Feature::BindingAction{Feature::Binding::cloudApiKeyInput(key)}), true),
        describe(Action(Feature::BindingAction{Feature::Binding::aiEnhanceApiKeyInput(key)}), true),
    };
    for (const auto& text : texts) {
        EXPECT_EQ(text.find("very-secret"), std::string::npos) << text;
    }

    // A failing step of a test names the field, not the key.
    IssueCapture issues;
    {
        makeStore();
        store->send(Feature::BindingAction{Feature::Binding::cloudApiKeyInput(key)});
        store.reset();
    }
    ASSERT_FALSE(issues.messages().empty());
    for (const auto& message : issues.messages()) {
        EXPECT_NE(message.find("cloudApiKeyInput"), std::string::npos) << message;
        EXPECT_EQ(message.find("very-secret"), std::string::npos) << message;
    }
}

TEST_F(SettingsFeatureTest, HeldSavesOfTheTwoKindsDiffer) {
    EXPECT_NE(Feature::PendingKeychainAction::saveCloud("k"),
              Feature::PendingKeychainAction::saveAIEnhance("k"));
}

}  // namespace
}  // namespace dictova::testing
