// The AI Enhance section: what a provider change does to the stored model and the key, the
// model picker's selection, the icon, rows and footer per stored provider, and the key's
// first save through the keyring explanation.
#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

#include "ui/common/FlagAlert.h"
#include "ui/common/FormSection.h"
#include "ui/common/LabelRow.h"
#include "ui/common/MenuPicker.h"
#include "ui/settings/preferences/AIEnhanceSectionView.h"
#include "ui/settings/preferences/SettingsPageHarness.h"

namespace dictova::testing {
namespace {

using Feature = SettingsFeature;

// Each test stores a provider first and builds the view afterwards, so the view starts from the
// stored state. It then works the controls as a user would and reads the settings for what was
// stored, the action log for the way it got there, and the keyring for the key itself.
class AIEnhanceSection : public SettingsPageTest {
  protected:
    // An omitted model is stored as an empty one, so a model left by an earlier case in a loop
    // does not carry over. Writing the settings this way adds nothing to the action log, which
    // leaves the log to the view.
    void enable(const std::string& provider, const std::string& model = "") {
        setSettings([&](DictovaSettings& s) {
            s.aiEnhanceEnabled = true;
            s.aiEnhanceProvider = provider;
            s.aiEnhanceModel = model;
        });
    }
    // Counts from the last time the log was cleared, not per view.
    std::size_t maskLoads() const { return sent<Feature::LoadAIEnhanceApiKeyMask>().size(); }
};

// Moving to a cloud provider replaces the model with that provider's default and asks for its key
// once: openai with gpt-5-mini becomes anthropic with claude-sonnet-4-6. Moving to local keeps the
// model that was stored and asks for no key.
TEST_F(AIEnhanceSection, ProviderChangeStoresTheCloudDefaultAndLoadsItsKeyOnly) {
    struct Case {
        std::string from, storedModel, to, modelAfter;
        bool loadsMask;
    };
    for (const Case& c :
         {Case{"openai", "gpt-5-mini", "anthropic", "claude-sonnet-4-6", true},
          Case{"anthropic", "claude-sonnet-4-6", "local", "claude-sonnet-4-6", false},
          Case{"local", "", "groq", "openai/gpt-oss-20b", true}}) {
        SCOPED_TRACE(c.from + " -> " + c.to);
        // The cases share one log. Without this, the load made by the first case would be counted
        // again in the second, which expects none.
        log.actions.clear();
        enable(c.from, c.storedModel);
        AIEnhanceSectionView view(makeStore());
        EXPECT_EQ(maskLoads(), 0u);  // drawing the row first is no change
        choose(view.providerPicker(), QString::fromStdString(c.to));
        settle();
        EXPECT_EQ(settings().aiEnhanceProvider, c.to);
        EXPECT_EQ(settings().aiEnhanceModel, c.modelAfter);
        EXPECT_EQ(maskLoads(), c.loadsMask ? 1u : 0u);
        // The provider is the one field written through a binding; the new model arrives in the
        // settings without a bound write of its own.
        EXPECT_EQ(boundFields(), std::vector<std::string>{"dictovaSettings.aiEnhanceProvider"});
        host.reset();
    }
}

// A stored model that is empty or belongs to another provider is shown as gemini-2.5-flash, while
// a listed one is shown as it is.
TEST_F(AIEnhanceSection, ModelPickerShowsAListedModelAndWritesDirectlyWithoutAnAction) {
    struct Case {
        std::string stored;
        const char* shown;
    };
    for (const Case& c : {Case{"", "gemini-2.5-flash"}, Case{"gpt-4.1", "gemini-2.5-flash"},
                          Case{"gemini-2.5-pro", "gemini-2.5-pro"}}) {
        SCOPED_TRACE(c.stored);
        enable("gemini", c.stored);
        AIEnhanceSectionView view(makeStore());
        EXPECT_EQ(view.modelPicker().selection(), QString(c.shown));
        EXPECT_EQ(view.modelPicker().currentText(),
                  c.stored == "gemini-2.5-pro" ? "Gemini 2.5 Pro" : "Gemini 2.5 Flash");
        // The replacement is for display and must not be written back: with gpt-4.1 stored under
        // gemini, the picker shows gemini-2.5-flash and the settings still hold gpt-4.1.
        EXPECT_EQ(settings().aiEnhanceModel, c.stored);
    }
    // The settings still hold gemini-2.5-pro from the last case, so the choice below is a real
    // change.
    log.actions.clear();
    AIEnhanceSectionView view(makeStore());
    choose(view.modelPicker(), "gemini-2.5-flash-lite");
    EXPECT_EQ(settings().aiEnhanceModel, "gemini-2.5-flash-lite");
    // The model is already in the settings here, yet nothing was logged. A write through the
    // record's binding would have left an action behind.
    EXPECT_TRUE(log.actions.empty());
    // Once pending updates have run, the picker must still hold the choice and not have gone back
    // to an earlier model.
    settle();
    EXPECT_EQ(view.modelPicker().selection(), QString("gemini-2.5-flash-lite"));
}

// A cloud provider shows the model and key rows, local shows its own row, and the system's
// provider shows neither. An unknown provider looks like a cloud one by icon and footer but gets
// no rows, as there is no model list or key to offer for it.
TEST_F(AIEnhanceSection, IconRowsAndFooterFollowTheStoredProvider) {
    const char* cloudText = "Enhances transcription accuracy by fixing ASR errors using cloud AI.";
    struct Case {
        std::string provider;
        std::string_view icon;
        bool local, cloud;
        std::string footer;
    };
    for (const Case& c :
         {Case{"openai", "cloud", false, true, cloudText},
          Case{"mistral", "cloud", false, true, cloudText},
          Case{"local", "desktopcomputer", true, false,
               "Enhances transcription accuracy using a local LLM. No data leaves your device."},
          Case{"appleIntelligence", "apple.intelligence", false, false,
               localized("Enhances transcription using Apple Intelligence on your device. No data "
                         "leaves your Mac.")
                   .toStdString()},
          Case{"somethingElse", "cloud", false, false, cloudText}}) {
        SCOPED_TRACE(c.provider);
        enable(c.provider);
        AIEnhanceSectionView view(makeStore());
        EXPECT_EQ(view.providerRow().symbol().name, c.icon);
        // isVisibleTo tells whether the row would be seen if the view were shown. The view stays
        // off screen here, so isVisible would be false for every row.
        EXPECT_TRUE(view.providerRow().isVisibleTo(&view));
        EXPECT_EQ(view.localRow().isVisibleTo(&view), c.local);
        EXPECT_EQ(view.modelRow().isVisibleTo(&view), c.cloud);
        EXPECT_EQ(view.apiKeyRow().isVisibleTo(&view), c.cloud);
        EXPECT_EQ(view.section().footer().toStdString(), c.footer);
        // The system's own model is never offered here; a stored one selects nothing.
        EXPECT_EQ(view.providerPicker().count(), 6);
        EXPECT_EQ(view.providerPicker().findData("appleIntelligence"), -1);
        if (c.provider == "appleIntelligence" || c.provider == "somethingElse") {
            EXPECT_EQ(view.providerPicker().selection(), std::nullopt);
        }
    }
}

TEST_F(AIEnhanceSection, SwitchedOffShowsOnlyTheToggleAndNoFooter) {
    // A cloud provider is stored as well, so the rows below are hidden by the switch alone.
    setSettings([](DictovaSettings& s) {
        s.aiEnhanceEnabled = false;
        s.aiEnhanceProvider = "openai";
    });
    AIEnhanceSectionView view(makeStore());
    EXPECT_TRUE(view.enableToggle().isVisibleTo(&view));
    EXPECT_FALSE(view.providerRow().isVisibleTo(&view));
    EXPECT_FALSE(view.modelRow().isVisibleTo(&view));
    EXPECT_FALSE(view.apiKeyRow().isVisibleTo(&view));
    EXPECT_FALSE(view.localRow().isVisibleTo(&view));
    EXPECT_TRUE(view.section().footer().isEmpty());

    view.enableToggle().click();
    EXPECT_TRUE(settings().aiEnhanceEnabled);
    EXPECT_EQ(boundFields(), std::vector<std::string>{"dictovaSettings.aiEnhanceEnabled"});
    // The rows must follow within the click itself; nothing is settled in between.
    EXPECT_TRUE(view.modelRow().isVisibleTo(&view));
    // Revealing the provider row is not a provider change.
    EXPECT_EQ(maskLoads(), 0u);
}

TEST_F(AIEnhanceSection, ComingOnScreenLoadsTheKeyMask) {
    enable("openai");
    keyring["dictova_openai_key"] = "sk-abcdef123456";
    AIEnhanceSectionView view(makeStore());
    // Showing the view is what asks for the mask. The tests that keep the view off screen expect
    // no load from building it.
    view.show();
    EXPECT_EQ(maskLoads(), 1u);
    // The mask comes back from the feature later than the request, so the label has to be waited
    // for.
    ASSERT_TRUE(settleUntil([&] { return view.maskLabel().isVisibleTo(&view); }));
    // Two characters stay at each end with four dots between them, so a key of fifteen characters
    // is shown as eight and its length is not given away.
    EXPECT_EQ(view.maskLabel().text(), QString::fromUtf8("sk••••56"));
    EXPECT_FALSE(view.apiKeyField().isVisibleTo(&view));
}

// One key goes through its whole life here: held back, confirmed, stored, deleted, then replaced.
// Each stage starts from what the one before left, so the order of the blocks matters.
TEST_F(AIEnhanceSection, FirstSaveWaitsForTheExplanationThenStoresOnceAndShowsTheMask) {
    enable("openai");
    AIEnhanceSectionView view(makeStore());
    EXPECT_FALSE(view.saveButton().isVisibleTo(&view));
    // Return in an empty field sends nothing.
    emit view.apiKeyField().returnPressed();
    EXPECT_TRUE(sent<Feature::SaveAIEnhanceApiKey>().empty());

    // Blanks are a key like any other, sent as typed.
    view.apiKeyField().setText("   ");
    // Qt sends textEdited for a user's typing but not for setText, so the test emits it to make
    // the view write the input.
    emit view.apiKeyField().textEdited("   ");
    EXPECT_EQ(boundFields(), std::vector<std::string>{"aiEnhanceApiKeyInput"});
    ASSERT_TRUE(view.saveButton().isVisibleTo(&view));
    view.saveButton().click();
    EXPECT_EQ(sent<Feature::SaveAIEnhanceApiKey>(),
              std::vector{Feature::SaveAIEnhanceApiKey{"   "}});
    ASSERT_TRUE(view.keychainAlert().isShown());
    EXPECT_EQ(view.keychainAlert().box()->text(), localized("Keychain Access"));
    // Gives a write that came too early the time to show up, so the count of zero means that the
    // key is really being held back.
    settle();
    EXPECT_EQ(log.count("keychain.set(dictova_openai_key)"), 0);

    // value(0) gives a null pointer when the box has no buttons, where an index would run out of
    // range; the check below then ends the test cleanly.
    QAbstractButton* continueButton = view.keychainAlert().box()->buttons().value(0);
    ASSERT_NE(continueButton, nullptr);
    EXPECT_EQ(continueButton->text(), "Continue");
    continueButton->click();
    ASSERT_TRUE(settleUntil([&] { return view.maskLabel().isVisibleTo(&view); }));
    EXPECT_FALSE(view.keychainAlert().isShown());
    EXPECT_EQ(log.count("keychain.set(dictova_openai_key)"), 1);
    EXPECT_EQ(keyring["dictova_openai_key"], "   ");
    // A key of three characters is dots throughout. Keeping two at each end, as for a long key,
    // would show all of it.
    EXPECT_EQ(view.maskLabel().text(), QString::fromUtf8("•••"));
    EXPECT_TRUE(view.apiKeyField().text().isEmpty());

    // Deleting shows the empty field as soon as the feature answers with no mask.
    view.deleteKeyButton().click();
    ASSERT_TRUE(settleUntil([&] { return view.apiKeyField().isVisibleTo(&view); }));
    EXPECT_FALSE(view.maskLabel().isVisibleTo(&view));
    EXPECT_TRUE(view.apiKeyField().text().isEmpty());

    // A later save stores at once.
    view.apiKeyField().setText("gsk-second-key");
    emit view.apiKeyField().textEdited("gsk-second-key");
    emit view.apiKeyField().returnPressed();
    // Deleting the key does not bring the explanation back: it was confirmed once, so this save
    // goes straight through.
    EXPECT_FALSE(view.keychainAlert().isShown());
    ASSERT_TRUE(settleUntil([&] { return view.maskLabel().isVisibleTo(&view); }));
    // The count runs over the whole test, so two means one write for each save and no repeat.
    EXPECT_EQ(log.count("keychain.set(dictova_openai_key)"), 2);
}

}  // namespace
}  // namespace dictova::testing
