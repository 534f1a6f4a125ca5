// The local language-model list: each row's action area, tooltip and context menu by the
// model's state, the row press that only chooses a downloaded model, the loading text and the
// storage view.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QToolButton>

#include "ui/common/ContextMenuProbe.h"
#include "ui/settings/preferences/LocalLLMModelSectionView.h"
#include "ui/settings/preferences/SettingsPageHarness.h"

namespace dictova::testing {
namespace {

using Feature = SettingsFeature;
using Row = LocalLLMModelRowModel;

// A list entry in which only the id, the state and the subtitle vary. The fixed size and memory
// are what the tests below read back as "1.1 GB" and "8.0 GB RAM".
LocalLLMModelInfo model(std::string id, LocalLLMHealthStatus health,
                        std::optional<std::string> subtitle = std::nullopt) {
    LocalLLMModelInfo info;
    info.modelId = id;
    info.displayName = "Model " + id;
    info.parameters = "1.5B";
    info.quantization = "Q4_K_M";
    info.storageSize = "1.1 GB";
    info.recommendedRAMGB = 8;
    info.subtitle = std::move(subtitle);
    info.healthStatus = std::move(health);
    return info;
}

// Builds the menu afresh and holds it until the texts are read, since the actions belong to it.
// Separators are written as dashes, so an expected list also fixes where they stand.
QStringList menuTexts(LocalLLMModelRow& row) {
    QStringList texts;
    const auto menu = row.makeContextMenu();
    for (QAction* action : menu->actions()) {
        texts << (action->isSeparator() ? QStringLiteral("---") : action->text());
    }
    return texts;
}

// Sends a left-button release alone, at a point near the corner, because that is the event a row
// acts on. No button is held any more at that moment, hence NoButton for the second argument.
// sendEvent returns after the row has handled it, so callers can check the log at once.
void press(QWidget& widget) {
    const QPointF at(5, 5);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget.mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &release);
}

// The tests hand a state with a list of models to the store and read the rows the section makes of
// it, in the same order. What a row shows is in its model(), which the presenter fills; what it
// does shows up in the action log.
class LocalLLMSection : public SettingsPageTest {};

// One row for each state a model can be in, plus a second one marked as downloading. The area, the
// tooltip and the menu are checked together, as all three follow from the same state.
TEST_F(LocalLLMSection, RowsFollowEachModelsStateAndTheOneRunningDownload) {
    const auto failed = LocalLLMHealthStatus::failed("The server answered 404");
    SettingsFeature::State state;
    state.localLLMModels = {model("a", LocalLLMHealthStatus::downloading(0.4)),
                            model("b", LocalLLMHealthStatus::downloading(0.1)),
                            model("c", failed),
                            model("d", LocalLLMHealthStatus::downloaded()),
                            model("e", LocalLLMHealthStatus::notDownloaded()),
                            model("f", LocalLLMHealthStatus::incomplete("missing manifest"))};
    // Two models are marked as downloading, but the state names "a" as the running one, so "b" is
    // offered for download. The percentage comes from the state as well: 0.425 gives 42%, where
    // the model's own 0.4 would give 40%.
    state.isDownloadingLocalLLM = true;
    state.downloadingLocalLLMModelId = "a";
    state.localLLMDownloadProgress = 0.425;

    struct Expected {
        Row::ActionArea area;
        QString tooltip;
        QStringList menu;
    };
    const QString finder = localized("Show in Finder");
    const std::vector<Expected> expected = {
        {Row::ActionArea::progress,
         QString::fromUtf8("Downloading… 42%"),
         {"Cancel Download", finder}},
        // Marked downloading, but the running download is another model's.
        {Row::ActionArea::download, "Download", {}},
        {Row::ActionArea::retry, "Failed: The server answered 404. Tap to retry.", {}},
        {Row::ActionArea::downloaded, "Downloaded", {finder, "---", "Delete"}},
        {Row::ActionArea::download, "Download", {}},
        {Row::ActionArea::download, "Download", {}},
    };
    // Actions are recorded but not carried out, so the clicks below cannot change the rows that
    // later lines still use.
    log.reduce = false;
    LocalLLMModelSectionView view(makeStore(state));
    ASSERT_EQ(view.rows().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        LocalLLMModelRow& row = *view.rows()[i];
        EXPECT_EQ(row.model().actionArea, expected[i].area);
        EXPECT_EQ(row.model().tooltip, expected[i].tooltip);
        // The widget has to carry the text, not just the model behind it.
        EXPECT_EQ(row.actionArea()->toolTip(), expected[i].tooltip);
        EXPECT_EQ(menuTexts(row), expected[i].menu);
    }
    EXPECT_FALSE(view.loadingLabel().isVisibleTo(&view));

    // The retry and download buttons start that model's download.
    view.rows()[2]->actionButton()->click();
    view.rows()[1]->actionButton()->click();
    EXPECT_EQ(sent<Feature::DownloadLocalLLMModel>(),
              (std::vector<Feature::DownloadLocalLLMModel>{{"c"}, {"b"}}));
    // The menu items send their actions with the row's model.
    for (LocalLLMModelRow* row : {view.rows()[0], view.rows()[3]}) {
        const auto menu = row->makeContextMenu();
        // Each entry is triggered, the separator included, so the counts below also show that no
        // entry sends more than its own action.
        for (QAction* action : menu->actions()) {
            action->trigger();
        }
    }
    EXPECT_EQ(sent<Feature::CancelLocalLLMDownload>().size(), 1u);
    // Both menus offer the folder, so it is opened for "a" and then for "d"; deleting is offered
    // for the downloaded model alone.
    EXPECT_EQ(sent<Feature::OpenLocalLLMModelLocation>(),
              (std::vector<Feature::OpenLocalLLMModelLocation>{{"a"}, {"d"}}));
    EXPECT_EQ(sent<Feature::DeleteLocalLLMModel>(),
              std::vector<Feature::DeleteLocalLLMModel>{{"d"}});
}

TEST_F(LocalLLMSection, PageClosedWhileARowMenuIsOpenLeavesTheMenuWhole) {
    SettingsFeature::State state;
    state.localLLMModels = {model("d", LocalLLMHealthStatus::downloaded())};
    // Held by pointer so that the page can be destroyed in the middle of the test, while the menu
    // is still open.
    auto view = std::make_unique<LocalLLMModelSectionView>(makeStore(state));
    view->show();
    settle();
    ASSERT_EQ(view->rows().size(), 1u);
    // A QPointer turns null when its object is destroyed, so the row can be asked about after the
    // page is gone.
    const QPointer<LocalLLMModelRow> row = view->rows()[0];
    // The main window drops the page at once when another tab is chosen.
    EXPECT_TRUE(actWhileContextMenuIsOpen(row, [&] { view.reset(); }));
    // Shows that the row really went away with the page; if it had been kept alive, the check
    // above would prove nothing.
    EXPECT_TRUE(row.isNull());
}

// The percentage is cut, not rounded: 0.999 stays at 99%, so 100% does not appear before the
// download is complete.
TEST_F(LocalLLMSection, DownloadTooltipTruncatesThePercent) {
    for (const auto& [progress, text] :
         std::vector<std::pair<double, const char*>>{{0, "Downloading… 0%"},
                                                     {0.425, "Downloading… 42%"},
                                                     {0.999, "Downloading… 99%"},
                                                     {1.0, "Downloading… 100%"}}) {
        EXPECT_EQ(localLLMDownloadTooltip(progress), QString::fromUtf8(text));
    }
}

TEST_F(LocalLLMSection, PressingARowSelectsOnlyADownloadedModel) {
    SettingsFeature::State state;
    state.localLLMModels = {model("d", LocalLLMHealthStatus::downloaded()),
                            model("e", LocalLLMHealthStatus::notDownloaded()),
                            model("f", LocalLLMHealthStatus::failed("disk full"))};
    LocalLLMModelSectionView view(makeStore(state));
    press(*view.rows()[1]);
    press(*view.rows()[2]);
    // The whole log is checked, so a press on such a row may not start a download or a retry
    // either.
    EXPECT_TRUE(log.actions.empty());
    EXPECT_FALSE(view.rows()[0]->model().isSelected);

    press(*view.rows()[0]);
    EXPECT_EQ(sent<Feature::SelectLocalLLMModel>(),
              std::vector<Feature::SelectLocalLLMModel>{{"d"}});
    // The choice is in the settings as soon as the press returns, while the row shows it only
    // after the store's change has been delivered.
    EXPECT_EQ(settings().aiEnhanceLocalModelId, "d");
    settle();
    EXPECT_TRUE(view.rows()[0]->model().isSelected);
    // A selected row selects again.
    press(*view.rows()[0]);
    EXPECT_EQ(sent<Feature::SelectLocalLLMModel>().size(), 2u);
}

TEST_F(LocalLLMSection, DetailLineHasTheSubtitleOnlyWhenThereIsOne) {
    SettingsFeature::State state;
    state.localLLMModels = {model("plain", LocalLLMHealthStatus::notDownloaded()),
                            model("sub", LocalLLMHealthStatus::notDownloaded(), "Multilingual")};
    // The presenter needs just the entry and the state, so the texts are checked without building
    // a view.
    const auto plain = presentLocalLLMModelRow(state.localLLMModels[0], state);
    const auto withSubtitle = presentLocalLLMModelRow(state.localLLMModels[1], state);
    EXPECT_EQ(plain.memory, "8.0 GB RAM");
    // A missing subtitle stays missing and does not become an empty string, so the detail line can
    // leave it out.
    EXPECT_EQ(plain.subtitle, std::nullopt);
    EXPECT_EQ(withSubtitle.subtitle, QString("Multilingual"));
}

// The presenter writes the sizes and tooltips in the interface language; a language change
// presents the rows again.
TEST_F(LocalLLMSection, ALanguageChangeRewritesTheSizesAndTooltips) {
    SettingsFeature::State state;
    state.localLLMModels = {model("a", LocalLLMHealthStatus::notDownloaded())};
    LocalLLMModelSectionView view(makeStore(state));
    view.show();
    settle();
    ASSERT_EQ(view.rows().size(), 1u);
    // The reference is used again after the language change, so the section has to update the row
    // in place. A rebuilt list would leave it dangling.
    const LocalLLMModelRow& row = *view.rows()[0];
    EXPECT_EQ(row.model().storageSize, "1.1 GB");
    EXPECT_EQ(row.model().memory, "8.0 GB RAM");
    EXPECT_EQ(row.model().tooltip, "Download");

    Localization::apply("fr");
    // The entry carries its size as the text "1.1 GB", so the presenter has to rewrite both the
    // decimal point and the unit. The rows follow the change with a delay, hence the wait.
    ASSERT_TRUE(settleUntil([&] { return row.model().storageSize == "1,1 Go"; }));
    EXPECT_EQ(row.model().memory, "8,0 Go de RAM");
    EXPECT_EQ(row.model().tooltip, QString::fromUtf8("Télécharger"));
}

// The first view has neither models nor figures, the second has figures alone. The factory notes
// what it was called with, so the test can tell a storage view that was not made from one that is
// merely hidden.
TEST_F(LocalLLMSection, EmptyListShowsLoadingAndStorageViewOnlyWithFigures) {
    struct Made {
        std::uint64_t models, available;
    };
    std::vector<Made> made;
    auto factory = [&](std::uint64_t models, std::uint64_t available) {
        made.push_back({models, available});
        return std::make_unique<QLabel>("storage");
    };
    LocalLLMModelSectionView view(makeStore(), factory);
    EXPECT_TRUE(view.rows().empty());
    EXPECT_TRUE(view.loadingLabel().isVisibleTo(&view));
    EXPECT_EQ(view.loadingLabel().text(), QString::fromUtf8("Loading models…"));
    EXPECT_EQ(view.storageView(), nullptr);
    // Without figures the factory is not even called.
    EXPECT_TRUE(made.empty());

    SettingsFeature::State state;
    state.modelDownload.modelsUsedBytes = 2'000'000'000;
    // No free space is still a figure to show: the bytes in use are enough for the storage view to
    // appear.
    state.modelDownload.diskAvailableBytes = 0;
    LocalLLMModelSectionView withFigures(makeStore(state), factory);
    ASSERT_NE(withFigures.storageView(), nullptr);
    ASSERT_EQ(made.size(), 1u);
    // The bytes used by models come first in the factory's arguments. Both are plain 64-bit
    // numbers, so the compiler would not notice if they were swapped.
    EXPECT_EQ(made[0].models, 2'000'000'000u);
}

}  // namespace
}  // namespace dictova::testing
