/*
 * Checks the speech-model download page on two levels. The presenter tests build a feature state,
 * pass it to Presenter::present or a helper and compare the plain values that come back, with no
 * widget involved. The view tests put the state in a RecordingStore, build the real widget on its
 * child store and then either read what the widget shows or compare the actions it sent. The
 * recorder does not reduce those actions, so a test plays the feature's answers itself through
 * store.change. Changes to shared settings reach the view through the main executor, which is why
 * settle() follows them.
 */
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>

#include "features/shared/SharedKeys.h"
#include "ui/common/HighlightOutline.h"
#include "ui/common/SegmentedPicker.h"
#include "ui/settings/models/AutoDownloadBannerView.h"
#include "ui/settings/models/FormattedText.h"
#include "ui/settings/models/ModelDownloadPresenter.h"
#include "ui/settings/models/ModelDownloadView.h"
#include "ui/settings/models/ModelViewsTesting.h"
#include "ui/settings/models/StorageInfoView.h"

namespace dictova::testing {
namespace {

using Feature = ModelDownloadFeature;
namespace Presenter = ModelDownloadPresenter;

// The fixture has the same name as the widget it tests and hides it inside this namespace. The
// tests therefore write dictova::ModelDownloadView when they mean the widget.
class ModelDownloadView : public ViewTest {
  protected:
    // Builds the starting state for one case. The selected model goes into the shared settings
    // rather than into a field of this state alone, so a later call replaces the selection an
    // earlier one made. The default is a model that offers no transcription style; a test of the
    // style picker has to pass another name.
    static Feature::State state(std::string selectedModel = "parakeet-tdt-0.6b-v3-coreml") {
        Feature::State state;
        state.dictovaSettings.withLock(
            [&](DictovaSettings& settings) { settings.selectedModel = selectedModel; });
        // Starts from a default bootstrap state, with which the failure banner stays hidden, so a
        // test that wants the banner must set a message itself.
        state.modelBootstrapState.set(ModelBootstrapState{});
        return state;
    }
};

// A ready model hides the message even when one is stored: the first and last rows carry the same
// text and differ only in the ready flag.
TEST_F(ModelDownloadView, FailureBannerNeedsANotReadyModelWithAMessage) {
    const struct {
        bool ready;
        std::optional<std::string> lastError;
        bool shown;
    } cases[] = {{true, "Download cancelled", false},
                 {false, "", false},
                 {false, std::nullopt, false},
                 {false, "Download cancelled", true}};
    for (const auto& each : cases) {
        auto current = state();
        current.modelBootstrapState.set({each.ready, 0, each.lastError, {}, {}});
        const auto model = Presenter::present(current);
        EXPECT_EQ(model.failureMessage.has_value(), each.shown)
            << each.ready << " " << each.lastError.value_or("nil");
        if (each.shown) {
            EXPECT_EQ(*model.failureMessage, QString::fromStdString(*each.lastError));
        }
    }
}

// The prompt depends on the whole list, not on one model. Adding a downloaded "base" ends it
// although "small" is still not downloaded. Progress is present only while isDownloading is set,
// so an idle prompt has no value rather than 0.
TEST_F(ModelDownloadView, PromptShowsUntilAModelIsDownloadedWithTheRunningProgress) {
    auto current = state();
    current.availableModels = {{"small", ModelHealthStatus::notDownloaded()}};
    auto model = Presenter::present(current);
    EXPECT_TRUE(model.showsPrompt);
    EXPECT_FALSE(model.promptProgress.has_value());

    current.isDownloading = true;
    current.downloadProgress = 0.35;
    model = Presenter::present(current);
    // Compares the optional with a plain number, so a missing value fails as well. Exact equality
    // works because the presenter hands 0.35 on without calculating with it.
    EXPECT_EQ(model.promptProgress, 0.35);

    current.isDownloading = false;
    current.availableModels.push_back({"base", ModelHealthStatus::downloaded()});
    EXPECT_FALSE(Presenter::present(current).showsPrompt);
}

// Naming the failed model moves the error to that model's row. The page-wide line then has to go,
// or the same message would appear twice.
TEST_F(ModelDownloadView, ErrorLineOnlyWhenNoRowCarriesTheError) {
    auto current = state();
    current.downloadError = "Could not delete the model.";
    EXPECT_EQ(Presenter::present(current).errorLine, QString("Could not delete the model."));
    current.failedModelName = "small";
    EXPECT_FALSE(Presenter::present(current).errorLine.has_value());
}

// The names that lose the choice are matched exactly, including case and suffix.
// "Parakeet-tdt-0.6b-v3-coreml" with a capital P and "parakeet-tdt-0.6b-v3" without "-coreml" both
// keep it, as does the pattern "parakeet-*", so a prefix or case-blind match would break these
// rows.
TEST_F(ModelDownloadView, TranscriptionStyleOnlyForModelsThatStream) {
    const struct {
        const char* selected;
        bool offered;
    } cases[] = {{"parakeet-tdt-0.6b-v2-coreml", false},
                 {"parakeet-tdt-0.6b-v3-coreml", false},
                 {"qwen3-asr-0.6b-coreml", false},
                 {"qwen3-asr-0.6b-int8-coreml", false},
                 {"Parakeet-tdt-0.6b-v3-coreml", true},
                 {"parakeet-tdt-0.6b-v3", true},
                 {"parakeet-*", true},
                 {"large-v3", true},
                 {"", true}};
    for (const auto& each : cases) {
        EXPECT_EQ(Presenter::offersTranscriptionStyle(each.selected), each.offered)
            << each.selected;
    }
}

// The fill is models / (models + available) of the width: 500 of 2000 is a quarter, so 75 of 300.
// One byte beside a terabyte would round to nothing visible and is raised to 4, while zero bytes
// stay at 0, also when both counts are zero and the division has no divisor. With both at
// UINT64_MAX a 64-bit sum would wrap and give nearly the full width; the expected 150 requires
// adding without that wrap.
TEST_F(ModelDownloadView, StorageBarFillsTheModelsShareWithAVisibleMinimum) {
    constexpr std::uint64_t terabyte = 1'000'000'000'000;
    const struct {
        std::uint64_t models;
        std::uint64_t available;
        double fill;
    } cases[] = {{1, terabyte, 4.0}, {0, terabyte, 0.0},   {0, 0, 0.0},
                 {500, 1500, 75.0},  {terabyte, 0, 300.0}, {UINT64_MAX, UINT64_MAX, 150.0}};
    for (const auto& each : cases) {
        EXPECT_DOUBLE_EQ(StorageInfoView::fillWidth(each.models, each.available, 300.0), each.fill)
            << each.models << " of " << each.available;
    }
    auto current = state();
    EXPECT_FALSE(Presenter::present(current).storage.has_value());
    current.diskAvailableBytes = terabyte;
    EXPECT_TRUE(Presenter::present(current).storage.has_value());
}

// Units step by 1000, and the unit is settled after rounding: 999'600 bytes round to 1000 KB,
// which must read "1 MB". Kilobytes are whole (12'345 gives 12 KB), larger units keep decimals
// where needed, and trailing zeros are dropped.
TEST_F(ModelDownloadView, ByteCountsReadInDecimalUnits) {
    const struct {
        std::uint64_t bytes;
        const char* text;
    } cases[] = {{0, "0 bytes"},
                 {1, "1 byte"},
                 {999, "999 bytes"},
                 {1000, "1 KB"},
                 {12'345, "12 KB"},
                 {999'600, "1 MB"},
                 {1'500'000, "1.5 MB"},
                 {466'000'000, "466 MB"},
                 {2'370'000'000, "2.37 GB"},
                 {3'000'000'000, "3 GB"},
                 {1'000'000'000'000, "1 TB"}};
    for (const auto& each : cases) {
        EXPECT_EQ(formatByteCount(each.bytes, QLocale::c()), each.text) << each.bytes;
    }
}

TEST_F(ModelDownloadView, StylePickerWritesTheSharedSettingWithoutAnAction) {
    // "large-v3" is a model that offers the style choice; with the fixture's default the section
    // would be hidden and the first assertion would stop the test.
    RecordingStore<Feature> store(state("large-v3"), main_);
    dictova::ModelDownloadView view(store.child(), false);
    view.resize(500, 700);
    settle();
    ASSERT_FALSE(view.transcriptionStyle()->isHidden());
    const auto buttons = view.stylePicker()->buttons();
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0]->text(), "Streaming");
    EXPECT_EQ(buttons[1]->text(), "Standard");
    EXPECT_EQ(view.styleDescription()->text(), "Transcribe after recording stops.");

    // Taken after the view has settled, so actions sent while it was set up do not count against
    // the click.
    const auto mark = store.sentCount();
    buttons[0]->click();
    settle();
    EXPECT_TRUE(dictovaSettings().get().localStreamingEnabled);
    EXPECT_EQ(store.sentCount(), mark);
    EXPECT_EQ(view.styleDescription()->text(), "See text appear live while recording.");

    // Choosing a built-in model elsewhere hides the choice.
    dictovaSettings().withLock(
        [](DictovaSettings& settings) { settings.selectedModel = "parakeet-tdt-0.6b-v3-coreml"; });
    settle();
    EXPECT_TRUE(view.transcriptionStyle()->isHidden());
}

// Appearance sends one load at once and leaves the rest to a posted task. That task asks for the
// models again if the list is still empty, then refreshes the storage. The recorder never fills
// the list, so the unlisted case shows two fetches and the listed one a single fetch.
TEST_F(ModelDownloadView, AppearanceLoadsTheListAndTheStorage) {
    const struct {
        bool listed;
        std::vector<Feature::Action> sent;
    } cases[] = {
        {false, {Feature::FetchModels{}, Feature::FetchModels{}, Feature::RefreshStorageInfo{}}},
        {true, {Feature::FetchModels{}, Feature::RefreshStorageInfo{}}},
    };
    for (const auto& each : cases) {
        auto current = state();
        if (each.listed) {
            current.availableModels = {{"small", ModelHealthStatus::downloaded()}};
        }
        RecordingStore<Feature> store(std::move(current), main_);
        dictova::ModelDownloadView view(store.child(), false);
        view.show();
        settle();
        EXPECT_EQ(store.sentSince(0), described(each.sent)) << each.listed;
    }
    // A screen that goes before its task runs sends only its first load.
    RecordingStore<Feature> store(state(), main_);
    dictova::ModelDownloadView view(store.child(), false);
    view.show();
    view.hide();
    settle();
    EXPECT_EQ(store.sentSince(0), described(std::vector<Feature::Action>{Feature::FetchModels{}}));
}

TEST_F(ModelDownloadView, FollowsTheStateWithBannersAndTheFlash) {
    auto current = state();
    current.availableModels = {{"small", ModelHealthStatus::notDownloaded()}};
    RecordingStore<Feature> store(std::move(current), main_);
    // The banners speak the interface language, our failure's message too.
    DictovaTranslator german("de", {{"Download failed", "Download fehlgeschlagen"},
                                    {"Download cancelled", "Download abgebrochen"}});
    // Installed before the view is built, so the first texts it creates already pass through this
    // table.
    QCoreApplication::installTranslator(&german);
    dictova::ModelDownloadView view(store.child(), false);
    view.resize(500, 700);
    EXPECT_TRUE(view.failureBanner()->isHidden());
    EXPECT_FALSE(view.promptBanner()->isHidden());
    EXPECT_TRUE(view.promptBanner()->progressBar()->isHidden());
    EXPECT_FALSE(view.promptHighlight()->isHighlighted());

    // A cancelled download leaves its message in the bootstrap state.
    store.state().modelBootstrapState.set({false, 0, "Download cancelled", {}, {}});
    store.change([](Feature::State& changed) {
        changed.isDownloading = true;
        changed.downloadProgress = 0.6;
    });
    settle();
    EXPECT_FALSE(view.failureBanner()->isHidden());
    EXPECT_EQ(view.failureBanner()->titleLabel()->text(), "Download fehlgeschlagen");
    EXPECT_EQ(view.failureBanner()->subtitleLabel()->text(), "Download abgebrochen");
    EXPECT_FALSE(view.promptBanner()->progressBar()->isHidden());

    view.setShouldFlash(true);
    EXPECT_TRUE(view.promptHighlight()->isHighlighted());
    EXPECT_TRUE(view.promptHighlight()->isAnimating());

    // No settle() follows: a change sent through the store reaches the view before the call
    // returns. One downloaded model ends the prompt, and the two byte counts bring up the storage
    // line, whose texts stay English because the German table has no entry for them.
    store.change([](Feature::State& changed) {
        changed.isDownloading = false;
        changed.availableModels = {{"small", ModelHealthStatus::downloaded()}};
        changed.modelsUsedBytes = 466'000'000;
        changed.diskAvailableBytes = 120'000'000'000;
    });
    EXPECT_TRUE(view.promptBanner()->parentWidget()->isHidden());
    EXPECT_FALSE(view.storageInfo()->isHidden());
    EXPECT_EQ(view.storageInfo()->modelsText(), "Models 466 MB");
    EXPECT_EQ(view.storageInfo()->availableText(), "120 GB available");
    // Later tests in the same process share the application object and expect English texts, so
    // the table must not stay installed.
    QCoreApplication::removeTranslator(&german);
}

}  // namespace
}  // namespace dictova::testing
