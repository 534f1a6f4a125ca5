// The speech-model screens of Settings: the on-device model list in its main states and the
// system speech recogniser's language packs.
#include <QFrame>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <string>
#include <variant>

#include "features/settings/model_download/CuratedCatalog.h"
#include "ui/common/Owned.h"
#include "ui/gallery/Gallery.h"
#include "ui/settings/models/AutoDownloadBannerView.h"
#include "ui/settings/models/CuratedList.h"
#include "ui/settings/models/CuratedRow.h"
#include "ui/settings/models/DisclosureGroup.h"
#include "ui/settings/models/ModelDownloadView.h"
#include "ui/settings/models/SystemASRConfigView.h"
#include "ui/settings/models/SystemLocaleListView.h"

namespace dictova {
namespace {

// A parent that holds a child's state and ignores what the child's views send, so a page can
// appear (and ask for its loads) without starting the feature's work.
template <class Child>
struct Still {
    struct State {
        typename Child::State child;
    };
    struct Forward {
        typename Child::Action action;
    };
    using Action = std::variant<Forward>;
    static Effect<Action> reduce(State&, const Action&, const Dependencies&) {
        return Effect<Action>::none();
    }
};

template <class Child>
Store<Child> stillStore(typename Child::State state) {
    using Parent = Still<Child>;
    auto parent = gallery::fixtureStore<Parent>(typename Parent::State{std::move(state)});
    return parent.scope(Scope<Parent, Child>{
        [](typename Parent::State& parentState) { return &parentState.child; },
        [](const typename Parent::Action& action) {
            return &std::get<typename Parent::Forward>(action).action;
        },
        [](typename Child::Action action) {
            return typename Parent::Action{typename Parent::Forward{std::move(action)}};
        }});
}

// Settings and bootstrap state of the page's own, in memory, so no picture touches the
// settings file.
template <class State>
void ownSettings(State& state, const std::string& page, DictovaSettings settings) {
    state.dictovaSettings =
        Shared<DictovaSettings>::inMemory("gallery." + page + ".settings", std::move(settings));
}

std::unique_ptr<QWidget> padded(QWidget* content) {
    return gallery::padded(content, 20);
}

std::vector<CuratedModelInfo> catalogue() {
    return CuratedCatalog::loadCuratedModels();
}

void setHealth(std::vector<CuratedModelInfo>& models, const std::string& name,
               ModelHealthStatus health) {
    for (auto& model : models) {
        if (model.internalName == name) {
            model.healthStatus = health;
        }
    }
}

ModelDownloadFeature::State modelState(const std::string& page, const std::string& selected,
                                       bool streaming, ModelBootstrapState bootstrap) {
    ModelDownloadFeature::State state;
    DictovaSettings settings;
    settings.selectedModel = selected;
    settings.localStreamingEnabled = streaming;
    ownSettings(state, page, settings);
    state.modelBootstrapState =
        Shared<ModelBootstrapState>::inMemory("gallery." + page + ".bootstrap", bootstrap);
    state.curatedModels = catalogue();
    for (const auto& model : state.curatedModels) {
        state.availableModels.push_back({model.internalName, model.healthStatus});
    }
    return state;
}

SystemLocaleInfo pack(const char* id, const char* name, SystemASRAssetStatus status) {
    return {Locale(id), name, status};
}

}  // namespace

DICTOVA_GALLERY_PAGE(ModelDownload_FirstRun, QSize(560, 0)) {
    auto state = modelState("FirstRun", "parakeet-tdt-0.6b-v3-coreml", false,
                            {false, 0.42, std::nullopt, "parakeet-tdt-0.6b-v3-coreml", {}});
    state.isDownloading = true;
    state.downloadingModelName = "parakeet-tdt-0.6b-v3-coreml";
    state.downloadProgress = 0.42;
    state.diskAvailableBytes = 182'400'000'000;
    return padded(makeOwned<ModelDownloadView>(stillStore<ModelDownloadFeature>(state), false));
}

DICTOVA_GALLERY_PAGE(ModelDownload_Cancelled, QSize(560, 0)) {
    auto state = modelState("Cancelled", "parakeet-tdt-0.6b-v3-coreml", false,
                            {false, 0, "Download cancelled", "parakeet-tdt-0.6b-v3-coreml", {}});
    state.diskAvailableBytes = 182'400'000'000;
    return padded(makeOwned<ModelDownloadView>(stillStore<ModelDownloadFeature>(state), false));
}

DICTOVA_GALLERY_PAGE(ModelDownload_WhisperSelected, QSize(560, 0)) {
    auto state = modelState("WhisperSelected", "large-v3-turbo", true, {});
    setHealth(state.curatedModels, "parakeet-tdt-0.6b-v3-coreml", ModelHealthStatus::downloaded());
    setHealth(state.curatedModels, "large-v3-turbo", ModelHealthStatus::downloaded());
    setHealth(state.curatedModels, "Breeze-ASR-25",
              ModelHealthStatus::incomplete({"ggml-model.bin"}));
    state.availableModels.clear();
    for (const auto& model : state.curatedModels) {
        state.availableModels.push_back({model.internalName, model.healthStatus});
    }
    state.showAllModels = true;
    state.failedModelName = "small";
    state.downloadError = "The connection to the model hub was lost.";
    state.modelsUsedBytes = 2'270'000'000;
    state.diskAvailableBytes = 182'400'000'000;
    return padded(makeOwned<ModelDownloadView>(stillStore<ModelDownloadFeature>(state), false));
}

DICTOVA_GALLERY_PAGE(SystemASR_GroupsOpen, QSize(560, 0)) {
    SystemASRFeature::State state;
    DictovaSettings settings;
    settings.systemTranscriptionLocale = "en-US";
    ownSettings(state, "GroupsOpen", settings);
    state.engineType = SystemASREngineType::speechTranscriber;
    state.locales = {pack("de-DE", "German (Germany)", SystemASRAssetStatus::installed),
                     pack("en-US", "English (United States)", SystemASRAssetStatus::installed),
                     pack("fr-FR", "French (France)", SystemASRAssetStatus::supported),
                     pack("it-IT", "Italian (Italy)", SystemASRAssetStatus::supported),
                     pack("ja-JP", "Japanese (Japan)", SystemASRAssetStatus::supported),
                     pack("es-ES", "Spanish (Spain)", SystemASRAssetStatus::installed)};
    state.downloadingLocaleID = "it-IT";
    state.reservedCount = 3;
    state.maxReserved = 5;
    auto* view = makeOwned<SystemASRConfigView>(stillStore<SystemASRFeature>(state));
    view->localeList()->changeGroup()->header()->click();
    view->localeList()->moreGroup()->header()->click();
    return padded(view);
}

// Every language slot taken: the feature refuses the download of one more pack.
DICTOVA_GALLERY_PAGE(SystemASR_AllSlotsUsed, QSize(560, 0)) {
    SystemASRFeature::State state;
    DictovaSettings settings;
    settings.systemTranscriptionLocale = "de-DE";
    ownSettings(state, "AllSlotsUsed", settings);
    state.engineType = SystemASREngineType::speechTranscriber;
    state.locales = {pack("de-DE", "German (Germany)", SystemASRAssetStatus::installed),
                     pack("en-US", "English (United States)", SystemASRAssetStatus::installed),
                     pack("fr-FR", "French (France)", SystemASRAssetStatus::supported)};
    state.reservedCount = 2;
    state.maxReserved = 2;
    const auto refused = SystemASRFeature::reduce(state, SystemASRFeature::DownloadLocale{"fr-FR"},
                                                  Dependencies::test());
    static_cast<void>(refused);
    return padded(makeOwned<SystemASRConfigView>(stillStore<SystemASRFeature>(state)));
}

DICTOVA_GALLERY_PAGE(SystemASR_Unavailable, QSize(560, 0)) {
    SystemASRFeature::State state;
    ownSettings(state, "Unavailable", DictovaSettings{});
    state.engineType = SystemASREngineType::unavailable;
    state.downloadError = "No speech recogniser language pack could be loaded.";
    return padded(makeOwned<SystemASRConfigView>(stillStore<SystemASRFeature>(state)));
}

DICTOVA_GALLERY_PAGE(AutoDownloadBanner_Styles, QSize(520, 0)) {
    auto* column = makeOwned<QWidget>();
    auto* layout = makeOwned<QVBoxLayout>(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(makeOwned<AutoDownloadBannerView>(AutoDownloadBannerView::Content{
        "Download failed", std::nullopt, std::nullopt, AutoDownloadBannerView::Style::error}));
    layout->addWidget(makeOwned<AutoDownloadBannerView>(AutoDownloadBannerView::Content{
        "Download a model to start transcribing",
        QString("Choose a model below and tap download. Without a model, recordings can't be "
                "transcribed."),
        1.7, AutoDownloadBannerView::Style::info}));
    return padded(column);
}

// The supported languages of a row, as its info button opens them.
static const gallery::Registration languagesPage{gallery::Page{
    "ModelDownload_LanguagesPopover", QSize(560, 0),
    [] {
        auto state = modelState("LanguagesPopover", "parakeet-tdt-0.6b-v3-coreml", false, {});
        auto* list = makeOwned<CuratedList>(stillStore<ModelDownloadFeature>(state));
        list->setObjectName("curatedList");
        return padded(list);
    },
    [](QWidget& page) -> QWidget* {
        auto* list = static_cast<CuratedList*>(page.findChild<QWidget*>("curatedList"));
        CuratedRow* row = list->row("parakeet-tdt-0.6b-v3-coreml");
        row->infoButton()->click();
        return row->languagesPopover();
    }}};

}  // namespace dictova
