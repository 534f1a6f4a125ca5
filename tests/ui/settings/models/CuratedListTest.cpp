/*
 * Tests the curated model list at two levels. The presenter tests turn a feature state into a view
 * model and check visible rows, selection, status, menu and toggle without widgets. The widget
 * tests put a CuratedList on a RecordingStore: clicks and menu entries are compared with the
 * actions the store recorded, and store.change feeds new state back to the live rows. Layout and
 * lifetime tests then measure labels, close the page under an open menu and keep a popover open
 * across a rebuild.
 */
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include <unicode/locid.h>

#include "ui/common/ContextMenuProbe.h"
#include "ui/settings/models/CuratedList.h"
#include "ui/settings/models/CuratedListPresenter.h"
#include "ui/settings/models/CuratedRow.h"
#include "ui/settings/models/ModelViewsTesting.h"
#include "ui/settings/models/StarRatingView.h"

namespace dictova::testing {
namespace {

using Feature = ModelDownloadFeature;
using Status = CuratedRowStatus;
using Item = CuratedMenuItem;
namespace Presenter = CuratedListPresenter;

// A catalogue entry that is not downloaded unless told otherwise. The display name differs from
// the internal name, so a mix-up of the two shows.
CuratedModelInfo model(std::string name,
                       ModelHealthStatus health = ModelHealthStatus::notDownloaded()) {
    CuratedModelInfo info;
    info.internalName = name;
    info.displayName = "Model " + name;
    info.accuracyStars = 4;
    info.speedStars = 3;
    info.storageSize = "466 MB";
    info.healthStatus = std::move(health);
    return info;
}

class CuratedList : public ViewTest {
  protected:
    // Leaves showAllModels at its default, which is the collapsed list: a model hidden by default
    // gives no row until the test sets that flag. An empty selection marks no row.
    Feature::State stateWith(std::vector<CuratedModelInfo> models, std::string selected = "") {
        Feature::State state;
        state.curatedModels = std::move(models);
        state.dictovaSettings.withLock(
            [&](DictovaSettings& settings) { settings.selectedModel = selected; });
        return state;
    }
    // The result points into the list passed in, so the caller keeps that view model in a named
    // variable; with a temporary the reference would dangle.
    static const CuratedRowViewModel& onlyRow(const CuratedListViewModel& list) {
        EXPECT_EQ(list.rows.size(), 1u);
        return list.rows.front();
    }
    // The list shown at about the width of the settings page's rows.
    std::unique_ptr<dictova::CuratedList> shownList(RecordingStore<Feature>& store) {
        // The callback answers the language question with a fixed no, so the rows do not depend on
        // the locale of the machine running the tests.
        auto list = std::make_unique<dictova::CuratedList>(store.child(), [] { return false; });
        list->resize(480, 400);
        list->show();
        settle();
        return list;
    }
};

TEST_F(CuratedList, ShowsLanguageGroupModelsByDefault) {
    // A name shows by default when it starts with "parakeet-" or "Breeze-", with case and hyphen
    // counting; the Qwen model shows only when the cjk flag is set. That flag opens nothing else:
    // large-v3 stays hidden with it.
    const struct {
        const char* name;
        bool cjk;
        bool visible;
    } cases[] = {{"parakeet-tdt-0.6b-v3-coreml", false, true},
                 {"Breeze-ASR-25", false, true},
                 {"qwen3-asr-0.6b-coreml", false, false},
                 {"qwen3-asr-0.6b-coreml", true, true},
                 {"parakeet", false, false},  // the hyphen belongs to the prefix
                 {"Parakeet-tdt", false, false},
                 {"breeze-asr", false, false},
                 {"large-v3", true, false},
                 {"", false, false}};
    for (const auto& each : cases) {
        EXPECT_EQ(Presenter::isDefaultVisibleModel(each.name, each.cjk), each.visible)
            << each.name << " cjk=" << each.cjk;
    }
}

TEST_F(CuratedList, SystemLanguageDecidesWhetherQwenModelsShowByDefault) {
    // The ICU default locale belongs to the whole process, so it is kept here and put back after
    // the loop.
    const icu::Locale saved = icu::Locale::getDefault();
    const struct {
        const char* locale;
        std::size_t rows;
    } cases[] = {{"ja_JP", 2}, {"zh_TW", 2}, {"ko_KR", 2}, {"de_DE", 1}, {"en_US", 1}};
    // Both models show for Japanese, Chinese and Korean; elsewhere only the Parakeet one does.
    for (const auto& each : cases) {
        // ICU calls return at once when the status they are given already holds an error, so each
        // call starts with a fresh one.
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(each.locale), status);
        RecordingStore<Feature> store(
            stateWith({model("parakeet-tdt-0.6b-v3-coreml"), model("qwen3-asr-0.6b-coreml")}),
            main_);
        // Built without the language callback, so the list asks the system locale. The locale has
        // to be set before this line.
        dictova::CuratedList list(store.child());
        EXPECT_EQ(list.rows().size(), each.rows) << each.locale;
    }
    UErrorCode status = U_ZERO_ERROR;
    // Without this, en_US from the last case would stay in force for later tests in the same
    // process. The checks above are EXPECT, not ASSERT, so a failed case still gets here.
    icu::Locale::setDefault(saved, status);
}

TEST_F(CuratedList, HiddenModelsAppearInCatalogueOrderBehindTheToggle) {
    // Default-visible and hidden models alternate, so appending the hidden ones at the end would
    // give a different order from the catalogue's.
    auto state = stateWith({model("large-v3"), model("parakeet-tdt-0.6b-v3-coreml"),
                            model("qwen3-asr-0.6b-coreml"), model("Breeze-ASR-25")});
    auto names = [](const CuratedListViewModel& list) {
        std::vector<std::string> shown;
        for (const auto& row : list.rows) {
            shown.push_back(row.internalName);
        }
        return shown;
    };
    // Collapsing filters the catalogue without sorting it: the second and fourth entries remain,
    // in that order.
    const auto collapsed = Presenter::present(state, false);
    EXPECT_EQ(names(collapsed),
              (std::vector<std::string>{"parakeet-tdt-0.6b-v3-coreml", "Breeze-ASR-25"}));
    EXPECT_EQ(collapsed.toggle, CuratedListViewModel::Toggle::showMore);

    // The same state with one flag changed: the hidden models return to their own places, large-v3
    // first, and the toggle now offers the way back.
    state.showAllModels = true;
    const auto expanded = Presenter::present(state, false);
    EXPECT_EQ(names(expanded),
              (std::vector<std::string>{"large-v3", "parakeet-tdt-0.6b-v3-coreml",
                                        "qwen3-asr-0.6b-coreml", "Breeze-ASR-25"}));
    EXPECT_EQ(expanded.toggle, CuratedListViewModel::Toggle::showLess);

    // Nothing hidden: no toggle, whatever showAllModels says; nothing at all: no rows either.
    for (const bool showAll : {false, true}) {
        auto visibleOnly = stateWith({model("parakeet-tdt-0.6b-v3-coreml")});
        // Both values are tried because the toggle depends on whether a model is hidden by
        // default, not on the flag alone.
        visibleOnly.showAllModels = showAll;
        EXPECT_EQ(Presenter::present(visibleOnly, false).toggle,
                  CuratedListViewModel::Toggle::none);
        auto empty = stateWith({});
        empty.showAllModels = showAll;
        EXPECT_TRUE(Presenter::present(empty, false).rows.empty());
        EXPECT_EQ(Presenter::present(empty, false).toggle, CuratedListViewModel::Toggle::none);
    }
}

TEST_F(CuratedList, SelectionMatchesPatternsOnEitherSide) {
    // A row name holding a wildcard is matched against the selection; otherwise the selection is
    // the pattern. Matching covers the whole name, so "small" does not select "small.en", and "?"
    // stands for one character, so "ba?e" selects "base". An empty selection matches nothing.
    const struct {
        const char* row;
        const char* selected;
        bool isSelected;
    } cases[] = {{"small", "small", true},
                 {"small", "small.en", false},
                 {"large-v3*", "large-v3-turbo", true},
                 {"large-v3*", "medium", false},
                 // The row's own pattern decides alone; the selection is not tried as one.
                 {"large-v3*", "*", false},
                 {"large-v3-turbo", "large-v3*", true},
                 {"large-v2", "large-v3*", false},
                 {"base", "ba?e", true},
                 {"small", "", false}};
    for (const auto& each : cases) {
        EXPECT_EQ(Presenter::isSelected(each.row, each.selected), each.isSelected)
            << each.row << " / " << each.selected;
    }
    // A selected pattern marks every row it matches.
    const auto list = Presenter::present(
        stateWith({model("Breeze-a"), model("Breeze-b"), model("parakeet-x")}, "Breeze-*"), false);
    // All three names are visible by default, so these indexes exist although the list is
    // collapsed.
    EXPECT_TRUE(list.rows[0].isSelected);
    EXPECT_TRUE(list.rows[1].isSelected);
    EXPECT_FALSE(list.rows[2].isSelected);
}

TEST_F(CuratedList, PercentageIsCutTowardZero) {
    const struct {
        double fraction;
        int percent;
    } cases[] = {{0.999, 99}, {1.0, 100}, {0.0, 0}, {0.5, 50}};
    // 0.999 is 99.9 percent and reads 99; rounding would announce 100 before the download has
    // ended.
    for (const auto& each : cases) {
        EXPECT_EQ(Presenter::downloadPercent(each.fraction), each.percent) << each.fraction;
    }
}

TEST_F(CuratedList, RowStatusAndMenuFollowTheDownloadBeforeTheFiles) {
    const auto downloaded = ModelHealthStatus::downloaded();
    const auto incomplete = ModelHealthStatus::incomplete({"model.bin"});
    const auto missing = ModelHealthStatus::notDownloaded();
    // The status is decided in order: a running download of this row, then a failure that has a
    // message, then the files. The menu follows related but separate rules: Remove needs complete
    // or incomplete files, Show in File Manager needs files or a running download, and Retry needs
    // only the failed name. So a failure without a message reads as downloaded yet still offers
    // Retry.
    const struct {
        const char* what;
        ModelHealthStatus health;
        bool downloading;
        bool failed;
        bool withError;
        Status status;
        std::vector<Item> menu;
    } cases[] = {
        {"downloading while downloaded",
         downloaded,
         true,
         false,
         false,
         Status::downloading,
         {Item::cancelDownload, Item::showInFileManager, Item::remove}},
        {"downloading from nothing",
         missing,
         true,
         false,
         false,
         Status::downloading,
         {Item::cancelDownload, Item::showInFileManager}},
        {"failed while complete",
         downloaded,
         false,
         true,
         true,
         Status::failed,
         {Item::showInFileManager, Item::retryDownload, Item::remove}},
        {"failed without a message",
         downloaded,
         false,
         true,
         false,
         Status::downloaded,
         {Item::showInFileManager, Item::retryDownload, Item::remove}},
        {"failed from nothing", missing, false, true, true, Status::failed, {Item::retryDownload}},
        {"incomplete",
         incomplete,
         false,
         false,
         false,
         Status::repair,
         {Item::showInFileManager, Item::redownload, Item::remove}},
        {"downloaded",
         downloaded,
         false,
         false,
         false,
         Status::downloaded,
         {Item::showInFileManager, Item::remove}},
        {"not downloaded", missing, false, false, false, Status::download, {}},
        {"record says downloading, state names no row",
         ModelHealthStatus::downloading(0.3),
         false,
         false,
         false,
         Status::download,
         {}},
        {"record says failed, state names no row",
         ModelHealthStatus::failed("x"),
         false,
         false,
         false,
         Status::download,
         {}},
    };
    for (const auto& each : cases) {
        // The health record and the download fields are set separately, because the row has to
        // combine them. A record that itself says downloading or failed counts for nothing unless
        // the state names this row.
        auto state = stateWith({model("small", each.health)});
        if (each.downloading) {
            state.isDownloading = true;
            state.downloadingModelName = "small";
            state.downloadProgress = 0.42;
        }
        if (each.failed) {
            state.failedModelName = "small";
        }
        // Kept apart from the failed name so that a failure without a message can be built.
        if (each.withError) {
            state.downloadError = "Network connection lost";
        }
        // "small" is not visible by default; without this the list would have no row to inspect.
        state.showAllModels = true;
        const auto list = Presenter::present(state, false);
        const auto& row = onlyRow(list);
        EXPECT_EQ(row.status, each.status) << each.what;
        EXPECT_EQ(row.menu, each.menu) << each.what;
        // The error text needs both halves: this row named as failed, and a message to show.
        EXPECT_EQ(row.error.has_value(), each.failed && each.withError) << each.what;
        // Only an Incomplete record marks missing files; a failed or running download does not.
        EXPECT_EQ(row.showsMissingFiles, each.health.is<ModelHealthStatus::Incomplete>())
            << each.what;
    }
    // Another model's download leaves this row alone.
    auto other = stateWith({model("small")});
    other.isDownloading = true;
    // isDownloading is true here, but the name differs from the row's, so "small" keeps its plain
    // download button.
    other.downloadingModelName = "base";
    other.showAllModels = true;
    const auto list = Presenter::present(other, false);
    EXPECT_EQ(onlyRow(list).status, Status::download);
}

TEST_F(CuratedList, StarRatingDrawsMaxDotsWithTheFirstFilled) {
    // There are always max dots, and the filled count is held between 0 and max: 7 of 5 fills
    // five, -2 of 3 fills none.
    const struct {
        int filled;
        int max;
        std::vector<bool> dots;
    } cases[] = {{3, 5, {true, true, true, false, false}},
                 {7, 5, {true, true, true, true, true}},
                 {0, 5, {false, false, false, false, false}},
                 {-2, 3, {false, false, false}},
                 {3, 0, {}}};
    for (const auto& each : cases) {
        EXPECT_EQ(StarRatingView::dots(each.filled, each.max), each.dots)
            << each.filled << " of " << each.max;
    }
    // With no dots the view takes no width, even when the filled count is above zero.
    EXPECT_EQ(StarRatingView(2, 0).sizeHint().width(), 0);
}

TEST_F(CuratedList, ControlsSendTheirActionsInOrder) {
    // Three rows in three conditions, all with the visible prefix: downloaded and selected, not
    // downloaded, and incomplete.
    auto state = stateWith({model("parakeet-tdt-0.6b-v3-coreml", ModelHealthStatus::downloaded()),
                            model("parakeet-tdt-0.6b-v2-coreml"),
                            model("parakeet-incomplete", ModelHealthStatus::incomplete({"a"}))},
                           "parakeet-tdt-0.6b-v3-coreml");
    // Hidden by default, so it adds no row, but it gives the list something to reveal; without it
    // there would be no toggle to click.
    state.curatedModels.push_back(model("large-v3"));
    RecordingStore<Feature> store(std::move(state), main_);
    dictova::CuratedList list(store.child(), [] { return false; });
    list.resize(480, 600);
    list.show();
    settle();
    ASSERT_EQ(list.rows().size(), 3u);

    auto expectSent = [&](std::function<void()> act, std::vector<Feature::Action> expected,
                          const char* what) {
        // Counting first limits the comparison to what this one act sends. The whole sequence is
        // compared, so an extra action or a swapped order fails as well as a missing one.
        const auto mark = store.sentCount();
        act();
        EXPECT_EQ(store.sentSince(mark), described(expected)) << what;
    };
    CuratedRow* downloaded = list.row("parakeet-tdt-0.6b-v3-coreml");
    CuratedRow* fresh = list.row("parakeet-tdt-0.6b-v2-coreml");
    CuratedRow* incomplete = list.row("parakeet-incomplete");
    expectSent([&] { click(fresh); }, {Feature::SelectModel{"parakeet-tdt-0.6b-v2-coreml"}},
               "row click");
    // DownloadSelectedModel carries no name, so the row has to be selected first; the other way
    // round, the download would apply to the model chosen before. SelectModel is expected once, so
    // the button press must not also count as a row click.
    expectSent(
        [&] { fresh->statusButton()->click(); },
        {Feature::SelectModel{"parakeet-tdt-0.6b-v2-coreml"}, Feature::DownloadSelectedModel{}},
        "download button");
    EXPECT_EQ(fresh->statusToolTip(), "Download");
    expectSent([&] { incomplete->statusButton()->click(); },
               {Feature::SelectModel{"parakeet-incomplete"}, Feature::DownloadSelectedModel{}},
               "repair button");
    EXPECT_EQ(incomplete->statusToolTip(), "Missing files — click to re-download");
    expectSent([&] { list.toggleButton()->click(); }, {Feature::ToggleModelDisplay{}}, "toggle");
    // Still "Show more" after the click: the click only sends an action, and the label follows the
    // state, which has not changed.
    EXPECT_EQ(list.toggleButton()->text(), "Show more");

    QMenu menu;
    incomplete->fillContextMenu(menu);
    // The dash entry before Delete is added when the menu is filled; the presenter's item list for
    // an incomplete model has only the other three.
    EXPECT_EQ(menuTexts(menu),
              (std::vector<QString>{"Show in File Manager", "Re-download", "—", "Delete"}));
    // Revealing does not choose the row: the chosen model's folder opens.
    expectSent([&] { trigger(menu, "Show in File Manager"); }, {Feature::OpenModelLocation{}},
               "show in file manager");
    expectSent([&] { trigger(menu, "Re-download"); },
               {Feature::SelectModel{"parakeet-incomplete"}, Feature::DownloadSelectedModel{}},
               "re-download");
    // Delete names no model either, so the same order protects the chosen model: selecting
    // afterwards would delete the wrong one.
    expectSent([&] { trigger(menu, "Delete"); },
               {Feature::SelectModel{"parakeet-incomplete"}, Feature::DeleteSelectedModel{}},
               "delete");

    // A model that is neither present, downloading nor failed has nothing to offer, so its menu
    // stays empty.
    QMenu none;
    fresh->fillContextMenu(none);
    EXPECT_TRUE(none.isEmpty());

    // A download and a failure, as the feature reports them.
    store.change([](Feature::State& changed) {
        // One state touches two rows: the first model downloads while the second has failed. The
        // row pointers taken earlier are used again below, so the change has to update the rows
        // rather than replace them.
        changed.isDownloading = true;
        changed.downloadingModelName = "parakeet-tdt-0.6b-v3-coreml";
        changed.downloadProgress = 0.999;
        changed.failedModelName = "parakeet-tdt-0.6b-v2-coreml";
        changed.downloadError = "The download stopped.";
    });
    // The tooltip uses the cut percentage: 0.999 gives 99.
    EXPECT_EQ(downloaded->statusToolTip(), "Downloading… 99%");
    // Menus are filled from the row's state at that moment, so each new state gets a new menu.
    QMenu running;
    downloaded->fillContextMenu(running);
    EXPECT_EQ(menuTexts(running).front(), "Cancel Download");
    // Cancelling sends no SelectModel: it concerns the running download, whichever model is
    // chosen.
    expectSent([&] { trigger(running, "Cancel Download"); }, {Feature::CancelDownload{}}, "cancel");
    // The failure message takes the place of the "Download" tooltip this row had before, and also
    // appears in the row itself.
    EXPECT_EQ(fresh->statusToolTip(), "The download stopped.");
    EXPECT_FALSE(fresh->errorLabel()->isHidden());
    EXPECT_EQ(fresh->errorLabel()->text(), "The download stopped.");
    QMenu failed;
    fresh->fillContextMenu(failed);
    expectSent(
        [&] { trigger(failed, "Retry Download"); },
        {Feature::SelectModel{"parakeet-tdt-0.6b-v2-coreml"}, Feature::DownloadSelectedModel{}},
        "retry");
}

TEST_F(CuratedList, BadgeTakesItsOwnLineRatherThanCuttingTheName) {
    const QString longName = "Whisper Large v3 Turbo, quantised for small machines";
    // The width decides the layout: at 800 name and badge share a line, at 430 the badge moves
    // below, and at 280 it also wraps. The long name is cut at 430, since a name gets the ellipsis
    // when its line is too short.
    const struct {
        const char* model;
        QString name;
        int width;
        bool badgeBelow;
        bool nameCut;
        bool badgeWrapped = false;
    } cases[] = {{"parakeet-tdt-0.6b-v3-coreml", "Parakeet TDT 0.6B v3", 800, false, false},
                 // the width of the rows on the settings page
                 {"parakeet-tdt-0.6b-v3-coreml", "Parakeet TDT 0.6B v3", 430, true, false},
                 {"Breeze-ASR-25", longName, 430, false, true},
                 // a badge longer than the row wraps inside it instead of widening it
                 {"parakeet-tdt-0.6b-v3-coreml", "Parakeet", 280, true, false, true}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name.toStdString() + " at " + std::to_string(each.width));
        // A fresh entry for each case, so a changed display name does not carry over; the internal
        // name is what finds the row later.
        auto info = model(each.model);
        info.displayName = each.name.toStdString();
        RecordingStore<Feature> store(stateWith({info}), main_);
        dictova::CuratedList list(store.child(), [] { return false; });
        list.resize(each.width, 400);
        list.show();
        settle();
        CuratedRow* row = list.row(each.model);
        ASSERT_NE(row, nullptr);
        const QLabel* name = row->nameLabel();
        EXPECT_EQ(name->text() != each.name, each.nameCut) << name->text().toStdString();
        if (each.nameCut) {
            // U+2026 is the ellipsis character: the text must be shortened visibly, not merely
            // differ.
            EXPECT_TRUE(name->text().endsWith(QChar(0x2026)));
        }
        const QLabel* badge = row->badgeLabel();
        // A hidden badge has no meaningful geometry, so the placement checks are left out for that
        // row.
        if (badge->isHidden()) {
            continue;
        }
        // The badge is whole, inside the row, and beside or under the name as the room allows.
        EXPECT_LE(row->minimumSizeHint().width(), row->width());
        // Narrower than its size hint means the text had to wrap.
        EXPECT_EQ(badge->width() < badge->sizeHint().width(), each.badgeWrapped);
        // The height has to hold every wrapped line at the width the badge really got; less would
        // clip the text.
        EXPECT_GE(badge->height(), badge->heightForWidth(badge->width()));
        // Both rectangles are mapped to the row's coordinates, since label positions are relative
        // to their own parents and could not be compared otherwise.
        const QRect nameRect(name->mapTo(row, QPoint(0, 0)), name->size());
        const QRect badgeRect(badge->mapTo(row, QPoint(0, 0)), badge->size());
        EXPECT_TRUE(row->rect().contains(badgeRect));
        EXPECT_FALSE(nameRect.intersects(badgeRect));
        // QRect::bottom() is the last pixel row inside the rectangle, so a greater top means the
        // badge starts under the name.
        EXPECT_EQ(badgeRect.top() > nameRect.bottom(), each.badgeBelow);
    }
}

TEST_F(CuratedList, PageClosedWhileARowMenuIsOpenLeavesTheMenuWhole) {
    RecordingStore<Feature> store(
        stateWith({model("parakeet-tdt-0.6b-v3-coreml", ModelHealthStatus::downloaded())}), main_);
    // The test owns the list through this pointer, so resetting it destroys the page and its rows
    // at once.
    auto list = shownList(store);
    // A QPointer becomes null when its object is deleted, which lets the last line check the row
    // without touching freed memory.
    const QPointer<CuratedRow> row = list->row("parakeet-tdt-0.6b-v3-coreml");
    ASSERT_FALSE(row.isNull());
    // The main window drops the page at once when another tab is chosen.
    EXPECT_TRUE(actWhileContextMenuIsOpen(row, [&] { list.reset(); }));
    // Shows that the row really went away with the list; otherwise the menu would not have been
    // tested against a deleted row.
    EXPECT_TRUE(row.isNull());
}

TEST_F(CuratedList, LanguagesPopoverBelongsToTheRowAcrossChanges) {
    auto withLanguages = model("parakeet-tdt-0.6b-v3-coreml");
    withLanguages.subtitle = "25 European languages";
    withLanguages.supportedLanguages = std::vector<std::string>{"English", "German", "French"};
    // large-v3 is hidden at first, so turning on showAllModels below adds a row and forces the
    // rebuild.
    RecordingStore<Feature> store(stateWith({withLanguages, model("large-v3")}), main_);
    const auto list = shownList(store);
    CuratedRow* row = list->row("parakeet-tdt-0.6b-v3-coreml");
    ASSERT_NE(row, nullptr);
    // The button is there because this model lists its languages.
    EXPECT_FALSE(row->infoButton()->isHidden());
    const auto mark = store.sentCount();
    row->infoButton()->click();
    EXPECT_EQ(store.sentCount(), mark);  // the info button sends nothing
    EXPECT_TRUE(row->showsLanguages());
    EXPECT_TRUE(row->languagesPopover()->isVisible());

    // Showing more models rebuilds the list; the row and its open popover stay.
    store.change([](Feature::State& changed) { changed.showAllModels = true; });
    ASSERT_EQ(list->rows().size(), 2u);
    // Pointer equality: the row must be the same object, since a new one with equal content would
    // have lost the open popover.
    EXPECT_EQ(list->rows().front(), row);
    EXPECT_TRUE(row->showsLanguages());

    // Closing the popup by clicking elsewhere clears the flag.
    row->languagesPopover()->hide();
    // hide() is called on the popup itself, not through the row, so the row has to notice the
    // closing by itself.
    EXPECT_FALSE(row->showsLanguages());
}

TEST_F(CuratedList, LanguagesPopoverIsTallEnoughForEveryLanguage) {
    auto withLanguages = model("parakeet-tdt-0.6b-v3-coreml");
    withLanguages.subtitle = "25 European languages";
    // All 25 names, as many as the subtitle promises, to make the text wrap over several lines.
    withLanguages.supportedLanguages = std::vector<std::string>{
        "English",  "German",    "French",  "Spanish",   "Italian",  "Portuguese", "Dutch",
        "Polish",   "Russian",   "Swedish", "Danish",    "Finnish",  "Greek",      "Czech",
        "Romanian", "Hungarian", "Slovak",  "Bulgarian", "Croatian", "Lithuanian", "Latvian",
        "Estonian", "Slovenian", "Maltese", "Ukrainian"};
    RecordingStore<Feature> store(stateWith({withLanguages}), main_);
    const auto list = shownList(store);
    CuratedRow* row = list->row("parakeet-tdt-0.6b-v3-coreml");
    ASSERT_NE(row, nullptr);
    row->infoButton()->click();
    // The popover has to be laid out before its labels are measured.
    settle();
    const QList<QLabel*> labels = row->languagesPopover()->findChildren<QLabel*>();
    // With no labels the loop would check nothing and the test would pass.
    ASSERT_FALSE(labels.isEmpty());
    for (const QLabel* label : labels) {
        SCOPED_TRACE(label->text().toStdString());
        // A label lower than its text needs at its present width would cut off the last languages.
        EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    }
}

}  // namespace
}  // namespace dictova::testing
