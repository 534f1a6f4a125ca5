// The transcription-model section and its cloud settings.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <algorithm>

#include "ui/common/HighlightOutline.h"
#include "ui/common/Owned.h"
#include "ui/settings/sections/ModelSectionView.h"
#include "ui/settings/sections/SettingsHost.h"

namespace dictova::testing {
namespace {

using Action = SettingsFeature::Action;
using Configuration = ModelSectionModel::Configuration;

// Tests the transcription-model section from two sides: presenter functions are called on the
// host's state and their models compared, and real widgets are built on the scoped store,
// operated, and judged by what they show, send and store. What the views post waits in a manual
// executor, so input is followed by settle() before anything is checked; setSettings() and
// change() settle by themselves. takeSent() empties the log, which makes each list of expected
// actions cover the time since the last call. The host drops the reducer's effects, so state an
// effect would deliver, such as a key mask, is put in by the test.
std::vector<QString> segmentValues(const ModelSectionModel& model) {
    std::vector<QString> values;
    for (const auto& segment : model.segments) {
        values.push_back(segment.value);
    }
    return values;
}

class ModelSection : public SettingsHostTest {};

// The recogniser's availability is a plain argument, so the gate is tested without a view.
// Selection and configuration are checked apart because they can disagree: the unknown mode
// "fancy" selects no segment and still falls back to the speech models.
TEST_F(ModelSection, ModeChoosesTheConfigurationBehindTheCapabilityGate) {
    struct Case {
        const char* mode;
        bool systemOffered;
        std::optional<QString> selection;
        Configuration configuration;
    };
    const Case cases[] = {
        {"local", false, "local", Configuration::speechModels},
        {"cloud", false, "cloud", Configuration::cloud},
        {"system", true, "system", Configuration::system},
        // Without the recogniser no segment is selected, yet its configuration shows.
        {"system", false, std::nullopt, Configuration::system},
        {"fancy", true, std::nullopt, Configuration::speechModels},
    };
    for (const Case& c : cases) {
        // Two rows share the mode "system", so the trace also names the capability.
        SCOPED_TRACE(std::string(c.mode) + (c.systemOffered ? " with system" : ""));
        setSettings([&](DictovaSettings& s) { s.transcriptionMode = c.mode; });
        const auto model = presentModelSection(state(), c.systemOffered);
        EXPECT_EQ(model.selection, c.selection);
        EXPECT_EQ(model.configuration, c.configuration);
        // The segments depend on the capability alone: with "system" stored but not offered, the
        // list is still local and cloud.
        const std::vector<QString> expected = c.systemOffered
                                                  ? std::vector<QString>{"local", "cloud", "system"}
                                                  : std::vector<QString>{"local", "cloud"};
        EXPECT_EQ(segmentValues(model), expected);
    }
}

TEST_F(ModelSection, HostedViewsGetScopedStoresAndTheFlash) {
    // Declared before the view and so destroyed after it, because the host functions hold
    // references to both variables.
    std::vector<bool> flashes;
    int languagePackViews = 0;
    ModelSectionHosts hosts;
    hosts.speechModels = [&](Store<ModelDownloadFeature>) {
        return HostedView{makeOwned<QLabel>("models"), [&](bool on) { flashes.push_back(on); }};
    };
    hosts.languagePacks = [&](Store<SystemASRFeature>) {
        ++languagePackViews;
        // No flash callback here: a host may leave out the second member.
        return HostedView{makeOwned<QLabel>("packs")};
    };
    ModelSectionView view(store, true, hosts);
    view.show();
    settle();
    // The cast holds because both host functions above create a QLabel.
    EXPECT_EQ(static_cast<QLabel*>(view.configuration())->text(), "models");
    change([](SettingsFeature::State& s) { s.shouldFlashModelSection = true; });
    // The leading false shows that the host is told the current value before the flag rises; the
    // change then adds exactly one true.
    EXPECT_EQ(flashes, (std::vector<bool>{false, true}));

    // Segments come in the order local, cloud, system; index 2 exists because the view was built
    // with true.
    view.modePicker().buttons()[2]->click();
    settle();
    EXPECT_EQ(takeSent(), std::vector<Action>{SettingsFeature::SetTranscriptionMode{"system"}});
    EXPECT_EQ(settings().transcriptionMode, "system");
    // The switch has to build the language-pack view once, however many updates the rounds of
    // settle() deliver.
    EXPECT_EQ(languagePackViews, 1);
    EXPECT_EQ(static_cast<QLabel*>(view.configuration())->text(), "packs");
}

// One click on the alert's button produces two dismissals, so the reducer must accept the second
// when the notice is already down. The flag and the seen mark are checked after both.
TEST_F(ModelSection, PrivacyNoticeOnTheFirstSwitchToCloudIsDismissedTwiceHarmlessly) {
    ModelSectionView view(store, false);
    view.show();
    settle();
    view.modePicker().buttons()[1]->click();
    settle();
    ASSERT_NE(view.cloudConfiguration(), nullptr);
    // Asserted, not merely expected, since the lines below reach into the alert's box.
    ASSERT_TRUE(view.privacyAlert().isShown());
    EXPECT_EQ(view.privacyAlert().box()->text(), "Cloud Transcription");
    // Clears what the switch to cloud sent, so that the next list holds the dismissals alone.
    takeSent();

    view.privacyAlert().box()->buttons().front()->click();
    settle();
    EXPECT_EQ(takeSent(), (std::vector<Action>{SettingsFeature::DismissCloudPrivacyNotice{},
                                               SettingsFeature::DismissCloudPrivacyNotice{}}));
    EXPECT_FALSE(state().showCloudPrivacyNotice);
    EXPECT_TRUE(settings().hasSeenCloudPrivacyNotice);
    EXPECT_FALSE(view.privacyAlert().isShown());

    // Seen once: choosing Cloud again shows nothing.
    view.modePicker().buttons()[0]->click();
    // The step to local just before makes this a new switch to cloud, not a click on the segment
    // already chosen.
    view.modePicker().buttons()[1]->click();
    settle();
    EXPECT_FALSE(view.privacyAlert().isShown());
}

TEST_F(ModelSection, KeychainAlertUsesTheKeyringWording) {
    ModelSectionView view(store, false);
    view.show();
    // change() is not logged as something sent, so no takeSent() is needed before the alert's
    // button is clicked.
    change([](SettingsFeature::State& s) { s.showKeychainExplanation = true; });
    ASSERT_TRUE(view.keychainAlert().isShown());
    EXPECT_EQ(view.keychainAlert().box()->text(), "Keyring Access");
    EXPECT_TRUE(view.keychainAlert().box()->informativeText().contains("system keyring"));
    view.keychainAlert().box()->buttons().front()->click();
    settle();
    // As with the privacy notice, a single click dismisses twice, and the explanation ends up
    // marked as seen.
    EXPECT_EQ(takeSent(), (std::vector<Action>{SettingsFeature::DismissKeychainExplanation{},
                                               SettingsFeature::DismissKeychainExplanation{}}));
    EXPECT_TRUE(settings().hasSeenKeychainExplanation);
}

class CloudConfig : public SettingsHostTest {
  protected:
    // Written before a test builds its view, so the first thing the view shows is already Mistral
    // with its realtime model.
    CloudConfig() {
        setSettings([](DictovaSettings& s) {
            s.transcriptionMode = "cloud";
            s.cloudTranscriptionVendor = "mistral";
            s.cloudTranscriptionModel = "voxtral-mini-transcribe-realtime-2602";
        });
    }
};

TEST_F(CloudConfig, VendorsModelsAndLiveMarks) {
    auto model = presentCloudConfig(state());
    EXPECT_EQ(model.vendors.size(), 4u);
    EXPECT_EQ(model.vendors[3].title, "ElevenLabs");
    EXPECT_EQ(model.models.size(), 2u);
    // Live models are a subset of the vendor's models: one of the two here.
    EXPECT_EQ(model.liveModels, std::vector<QString>{"voxtral-mini-transcribe-realtime-2602"});
    EXPECT_EQ(model.vendorName, QString("Mistral"));

    // Writing the setting directly changes the vendor and leaves the model behind. The
    // SetCloudVendor action, used in the next test, replaces the model as well.
    setSettings([](DictovaSettings& s) { s.cloudTranscriptionVendor = "groq"; });
    model = presentCloudConfig(state());
    EXPECT_EQ(model.models.size(), 1u);
    EXPECT_TRUE(model.liveModels.empty());
    // The Mistral model is no Groq model: nothing is selected.
    EXPECT_EQ(model.model, QString("voxtral-mini-transcribe-realtime-2602"));

    // A stored vendor outside the list hides the model picker and has no name, rather than falling
    // back to a known vendor.
    setSettings([](DictovaSettings& s) { s.cloudTranscriptionVendor = "acme"; });
    model = presentCloudConfig(state());
    EXPECT_FALSE(model.showsModelPicker);
    EXPECT_EQ(model.vendorName, std::nullopt);
}

TEST_F(CloudConfig, ShownItAsksForTheMaskAndModelChoiceSendsNothing) {
    CloudTranscriptionConfigView view(store);
    view.show();
    settle();
    // Showing the view is enough to request the mask; later tests clear this action before they
    // count their own.
    EXPECT_EQ(takeSent(), std::vector<Action>{SettingsFeature::LoadCloudApiKeyMask{}});
    EXPECT_EQ(view.modelPicker().selection(), QString("voxtral-mini-transcribe-realtime-2602"));
    EXPECT_EQ(view.keyringNote().text(), "Your Mistral API key is stored securely in the keyring.");

    // Qt emits activated for a user's choice but not for setCurrentIndex(), so the test moves the
    // index and then emits the signal itself. The model goes straight into the shared settings,
    // hence no action.
    view.modelPicker().setCurrentIndex(0);
    view.modelPicker().activated(0);
    settle();
    EXPECT_TRUE(takeSent().empty());
    EXPECT_EQ(settings().cloudTranscriptionModel, "voxtral-mini-latest");

    view.vendorPicker().setCurrentIndex(3);
    view.vendorPicker().activated(3);
    settle();
    EXPECT_EQ(takeSent(), std::vector<Action>{SettingsFeature::SetCloudVendor{"elevenlabs"}});
    // The model stored until now was Mistral's, so this value shows the reducer chose one of the
    // new vendor's when the vendor changed.
    EXPECT_EQ(settings().cloudTranscriptionModel, "scribe_v2_realtime");
}

TEST_F(CloudConfig, TypingAndSavingAKeyNeverLogsItsText) {
    CloudTranscriptionConfigView view(store);
    view.show();
    settle();
    takeSent();
    EXPECT_FALSE(view.isMaskRowShown());
    EXPECT_FALSE(view.saveButton().isEnabled());
    // Return on an empty field must not save, in line with the disabled button.
    QTest::keyClick(&view.keyField(), Qt::Key_Return);
    settle();
    EXPECT_TRUE(takeSent().empty());

    // Each character is sent as an action of its own and reaches cloudApiKeyInput through the
    // reducer; the save then carries the whole text.
    QTest::keyClicks(&view.keyField(), "sk-live-42");
    settle();
    EXPECT_TRUE(view.saveButton().isEnabled());
    EXPECT_EQ(state().cloudApiKeyInput, "sk-live-42");
    view.saveButton().click();
    settle();
    const auto sent = takeSent();
    ASSERT_EQ(sent.size(), 11u);  // ten keystrokes and the save
    EXPECT_EQ(sent.back(), Action(SettingsFeature::SaveCloudApiKey{"sk-live-42"}));
    for (const std::string& line : described()) {
        EXPECT_EQ(line.find("sk-"), std::string::npos) << line;
        EXPECT_EQ(line.find("42"), std::string::npos) << line;
    }
}

TEST_F(CloudConfig, MaskRowDeletesAndTheBoxFlashes) {
    // The mask is set by hand because the effect that would load it does not run, and before the
    // view exists so that the row is there from the start.
    change([](SettingsFeature::State& s) { s.cloudApiKeyMask = "sk••••42"; });
    CloudTranscriptionConfigView view(store);
    view.show();
    settle();
    ASSERT_TRUE(view.isMaskRowShown());
    EXPECT_EQ(view.maskText().text(), "sk••••42");
    EXPECT_FALSE(view.apiKeyOutline().isHighlighted());
    takeSent();
    view.deleteKeyButton().click();
    settle();
    EXPECT_EQ(takeSent(), std::vector<Action>{SettingsFeature::DeleteCloudApiKey{}});

    change([](SettingsFeature::State& s) { s.shouldFlashCloudSection = true; });
    EXPECT_TRUE(view.apiKeyOutline().isHighlighted());
}

}  // namespace
}  // namespace dictova::testing
