// Pictures of the General, History and AI Enhance sections, the Style, Transforms and About
// tabs and the changelog sheet, each over a settings fixture held in memory.
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <fstream>

#include "arch/Shared.h"
#include "clients/keychain/KeychainClient.h"
#include "core/files/AppVersion.h"
#include "platform/desktop/ApplicationIndex.h"
#include "support/TestHome.h"
#include "ui/about/AboutView.h"
#include "ui/about/ChangelogView.h"
#include "ui/common/FlagAlert.h"
#include "ui/common/FormSection.h"
#include "ui/common/Owned.h"
#include "ui/common/SegmentedPicker.h"
#include "ui/common/SheetDialog.h"
#include "ui/gallery/Gallery.h"
#include "ui/settings/preferences/AIEnhanceSectionView.h"
#include "ui/settings/preferences/GeneralSectionView.h"
#include "ui/settings/preferences/HistorySectionView.h"
#include "ui/style/StyleTabView.h"
#include "ui/transforms/WordRemappingsView.h"

namespace dictova {
namespace {

using gallery::padded;

// The pages never read or write the user's own settings: the home is a private folder and
// each page's settings live in memory under a name of their own.
void privateHome() {
    static testing::TestHome home;
}

SettingsFeature::State stateWith(const char* name,
                                 const std::function<void(DictovaSettings&)>& change) {
    privateHome();
    DictovaSettings settings;
    change(settings);
    SettingsFeature::State state;
    state.dictovaSettings =
        Shared<DictovaSettings>::inMemory(std::string("gallery.settings.") + name, settings);
    return state;
}

// A store whose keyring holds `key` for every account.
Store<SettingsFeature> settingsStore(SettingsFeature::State state,
                                     std::optional<std::string> key = std::nullopt) {
    Dependencies dependencies = Dependencies::test();
    KeychainClient keychain;
    keychain.get = [key](const std::string&) { return key; };
    dependencies.set(keychain);
    return Store<SettingsFeature>(std::move(state), std::move(dependencies),
                                  gallery::galleryMain());
}

LocalLLMModelInfo localModel(std::string id, std::string name, std::string parameters,
                             std::string size, double ram, LocalLLMHealthStatus health,
                             std::optional<std::string> subtitle = std::nullopt) {
    LocalLLMModelInfo info;
    info.modelId = std::move(id);
    info.displayName = std::move(name);
    info.parameters = std::move(parameters);
    info.quantization = "Q4_K_M";
    info.storageSize = std::move(size);
    info.recommendedRAMGB = ram;
    info.subtitle = std::move(subtitle);
    info.healthStatus = std::move(health);
    return info;
}

}  // namespace

DICTOVA_GALLERY_PAGE(Settings_GeneralSection, QSize(620, 0)) {
    auto state = stateWith("general", [](DictovaSettings& s) {
        s.openOnLogin = true;
        s.recordingAudioBehavior = RecordingAudioBehavior::pauseMedia;
        s.notchCapsuleFontSize = 16;
    });
    return padded(makeOwned<GeneralSectionView>(settingsStore(std::move(state))));
}

DICTOVA_GALLERY_PAGE(Settings_HistorySection, QSize(620, 0)) {
    auto state = stateWith("history", [](DictovaSettings& s) { s.maxHistoryEntries = 200; });
    return padded(makeOwned<HistorySectionView>(settingsStore(std::move(state))));
}

DICTOVA_GALLERY_PAGE(Settings_HistorySectionOff, QSize(620, 0)) {
    auto state =
        stateWith("historyOff", [](DictovaSettings& s) { s.saveTranscriptionHistory = false; });
    return padded(makeOwned<HistorySectionView>(settingsStore(std::move(state))));
}

DICTOVA_GALLERY_PAGE(Settings_AIEnhanceOff, QSize(620, 0)) {
    auto state = stateWith("aiOff", [](DictovaSettings& s) { s.aiEnhanceEnabled = false; });
    return padded(makeOwned<AIEnhanceSectionView>(settingsStore(std::move(state))));
}

DICTOVA_GALLERY_PAGE(Settings_AIEnhanceCloudKey, QSize(620, 0)) {
    auto state = stateWith("aiCloud", [](DictovaSettings& s) {
        s.aiEnhanceEnabled = true;
        s.aiEnhanceProvider = "anthropic";
        s.aiEnhanceModel = "claude-sonnet-4-6-extended-thinking-preview-2026-11-30";
    });
    state.aiEnhanceApiKeyMask = "sk••••9f";
    return padded(makeOwned<AIEnhanceSectionView>(
        settingsStore(std::move(state), std::string("sk-ant-0123456789f"))));
}

DICTOVA_GALLERY_PAGE(Settings_AIEnhanceCloudEntry, QSize(620, 0)) {
    auto state = stateWith("aiEntry", [](DictovaSettings& s) {
        s.aiEnhanceEnabled = true;
        s.aiEnhanceProvider = "gemini";
        s.aiEnhanceModel = "gpt-4.1";
    });
    state.aiEnhanceApiKeyInput = "AIza-typed";
    return padded(makeOwned<AIEnhanceSectionView>(settingsStore(std::move(state))));
}

DICTOVA_GALLERY_PAGE(Settings_AIEnhanceLocal, QSize(680, 0)) {
    auto state = stateWith("aiLocal", [](DictovaSettings& s) {
        s.aiEnhanceEnabled = true;
        s.aiEnhanceProvider = "local";
        s.aiEnhanceLocalModelId = "qwen3-1.7b";
    });
    state.localLLMModels = {
        localModel("qwen3-1.7b", "Qwen3 1.7B", "1.7B", "1.1 GB", 4,
                   LocalLLMHealthStatus::downloaded(), std::string("Fast, multilingual")),
        localModel("qwen3-4b", "Qwen3 4B Instruct 2507 (Thinking, Multilingual)", "4B", "2.5 GB", 8,
                   LocalLLMHealthStatus::downloading(0.42)),
        localModel("gemma-3-4b", "Gemma 3 4B", "4B", "2.5 GB", 8,
                   LocalLLMHealthStatus::failed("The server answered 404")),
        localModel("llama-3.2-3b", "Llama 3.2 3B", "3B", "2.0 GB", 6,
                   LocalLLMHealthStatus::notDownloaded()),
    };
    state.isDownloadingLocalLLM = true;
    state.downloadingLocalLLMModelId = "qwen3-4b";
    state.localLLMDownloadProgress = 0.42;
    return padded(makeOwned<AIEnhanceSectionView>(settingsStore(std::move(state))));
}

namespace {

class KeychainAlertHost : public QWidget {
  public:
    KeychainAlertHost() {
        auto state = stateWith("aiAlert", [](DictovaSettings& s) {
            s.aiEnhanceEnabled = true;
            s.aiEnhanceProvider = "openai";
        });
        state.showKeychainExplanation = true;
        auto* layout = makeOwned<QVBoxLayout>(this);
        section = makeOwned<AIEnhanceSectionView>(settingsStore(std::move(state)), nullptr, this);
        layout->addWidget(section);
    }
    AIEnhanceSectionView* section;
};

}  // namespace

static const gallery::Registration keychainAlertPage{
    gallery::Page{"Settings_AIEnhanceKeychainAlert", QSize(620, 400),
                  [] { return std::make_unique<KeychainAlertHost>(); },
                  [](QWidget& page) -> QWidget* {
                      return static_cast<KeychainAlertHost&>(page).section->keychainAlert().box();
                  }}};

namespace {

WordRemoval removal(std::uint8_t n, bool enabled, std::string pattern) {
    Uuid id;
    id.bytes[15] = n;
    return {id, enabled, std::move(pattern)};
}
WordRemapping remapping(std::uint8_t n, bool enabled, std::string match, std::string replacement) {
    Uuid id;
    id.bytes[15] = n;
    return {id, enabled, std::move(match), std::move(replacement)};
}

SettingsFeature::State transformsState(const char* name) {
    auto state = stateWith(name, [](DictovaSettings& s) {
        s.wordRemovalsEnabled = true;
        s.wordRemovals = {removal(1, true, "um+"), removal(2, true, "uh+"),
                          removal(3, false, "you know"), removal(4, true, "")};
        s.wordRemappings = {remapping(5, true, "gonna", "going to"),
                            remapping(6, true, "new line", "\\n"),
                            remapping(7, false, "dictova", "Dictova")};
    });
    state.remappingScratchpadText = "um so I'm gonna uh write this new line now";
    return state;
}

}  // namespace

DICTOVA_GALLERY_PAGE(Transforms_Removals, QSize(760, 640)) {
    return std::make_unique<WordRemappingsView>(settingsStore(transformsState("removals")));
}

DICTOVA_GALLERY_PAGE(Transforms_Remappings, QSize(760, 560)) {
    auto view = std::make_unique<WordRemappingsView>(settingsStore(transformsState("remappings")));
    view->sectionPicker().onChoose("remappings");
    return view;
}

namespace {

// A few installed applications, with icons, for the Style tab.
const desktop::ApplicationIndex& galleryApplications() {
    static const auto index = [] {
        privateHome();
        static testing::TemporaryFolder folder;
        const auto applications = folder.path() / "applications";
        std::filesystem::create_directories(applications);
        const auto icons = std::filesystem::path(DICTOVA_RESOURCES_DIR) / "icons";
        const std::vector<std::tuple<const char*, const char*, const char*>> entries = {
            {"com.slack.Slack", "Slack", "text-bubble.svg"},
            {"com.discordapp.Discord", "Discord", "person-2.svg"},
            {"org.signal.Signal", "Signal", "mic-circle.svg"},
            {"im.riot.Riot", "Element", "sparkles.svg"},
            {"com.tencent.WeChat", "WeChat", "text-bubble.svg"},
            {"org.zulip.Zulip", "Zulip", "envelope.svg"},
            {"org.mozilla.Thunderbird", "Thunderbird", "envelope.svg"},
            {"org.gnome.TextEditor", "Text Editor", "note-text.svg"},
            {"com.visualstudio.code", "Visual Studio Code", "code.svg"},
        };
        for (const auto& [id, name, icon] : entries) {
            std::ofstream(applications / (std::string(id) + ".desktop"))
                << "[Desktop Entry]\nType=Application\nExec=true\nName=" << name
                << "\nIcon=" << (icons / icon).string() << "\n";
        }
        auto made = std::make_unique<desktop::ApplicationIndex>(
            std::vector<std::filesystem::path>{applications}, gallery::galleryMain());
        gallery::galleryMain()->runUntil([&] { return made->isLoaded(); }, std::chrono::seconds(5));
        return made;
    }();
    return *index;
}

}  // namespace

DICTOVA_GALLERY_PAGE(Style_Default, QSize(720, 980)) {
    auto state = stateWith("styleDefault", [](DictovaSettings& s) {
        s.aiEnhanceEnabled = false;
        s.aiEnhanceCategoryPrompts["email"] = "Write it as a polite email.";
    });
    return std::make_unique<StyleTabView>(settingsStore(std::move(state)), galleryApplications());
}

DICTOVA_GALLERY_PAGE(Style_Custom, QSize(720, 980)) {
    auto state = stateWith("styleCustom", [](DictovaSettings& s) {
        s.aiEnhanceEnabled = true;
        s.aiEnhanceCategoryPrompts["email"] =
            "Format as an email: greeting, short paragraphs, sign-off.\nKeep the sender's tone.";
    });
    auto view =
        std::make_unique<StyleTabView>(settingsStore(std::move(state)), galleryApplications());
    view->selectCategory(AppCategory::email);
    return view;
}

DICTOVA_GALLERY_PAGE(About_Page, QSize(620, 460)) {
    return std::make_unique<AboutView>(
        std::string(appVersion()), [] {}, [](const QString&) {});
}

namespace {

class ChangelogHost : public AboutView {
  public:
    ChangelogHost()
        : AboutView(
              std::string(appVersion()), [] {}, [](const QString&) {}) {}
    void showEvent(QShowEvent* event) override {
        AboutView::showEvent(event);
        if (!isShowingChangelog()) {
            showChangelogButton().click();
        }
    }
};

}  // namespace

static const gallery::Registration changelogPage{gallery::Page{
    "About_Changelog", QSize(620, 460), [] { return std::make_unique<ChangelogHost>(); },
    [](QWidget& page) -> QWidget* { return static_cast<ChangelogHost&>(page).changelogSheet(); }}};

}  // namespace dictova
