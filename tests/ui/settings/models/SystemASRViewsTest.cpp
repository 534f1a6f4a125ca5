/*
 * Checks the page for the system recogniser's language packs, from presenter to widgets. The first
 * tests feed hand-made states to presentList, presentConfig and clickAction and compare the
 * resulting values. The later ones build the widgets on a RecordingStore, click rows or trigger
 * menu items and compare the recorded actions, since nothing is really downloaded or deleted. The
 * chosen language lives in the shared settings, while the packs and download progress are fields
 * of the feature state. A test changes those fields through store.change and reads the widgets
 * straight afterwards, but calls settle() after showing a widget or switching the language.
 */
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include "ui/common/ContextMenuProbe.h"
#include "ui/settings/models/DisclosureGroup.h"
#include "ui/settings/models/ModelViewsTesting.h"
#include "ui/settings/models/SystemASRConfigView.h"
#include "ui/settings/models/SystemASRPresenter.h"
#include "ui/settings/models/SystemLocaleListView.h"
#include "ui/settings/models/SystemLocaleRow.h"

namespace dictova::testing {
namespace {

using Feature = SystemASRFeature;
using Content = SystemLocaleListViewModel::Content;
using Status = SystemASRAssetStatus;
namespace Presenter = SystemASRPresenter;

// Derives the display name from the id, so packs with different ids also differ in name.
SystemLocaleInfo pack(const std::string& id, Status status) {
    return {Locale(id), "Language " + id, status};
}

// Makes distinct packs that can be downloaded but are not installed: 45 gives x100 to x144.
// Starting at 100 keeps the ids equally long, so their text order matches their number order up to
// x999.
std::vector<SystemLocaleInfo> available(int count) {
    std::vector<SystemLocaleInfo> packs;
    for (int i = 0; i < count; ++i) {
        packs.push_back(pack("x" + std::to_string(100 + i), Status::supported));
    }
    return packs;
}

// Keeps the order of the rows, so comparing the result with a list checks the sequence as well as
// the members.
std::vector<std::string> ids(const std::vector<SystemLocaleRowViewModel>& rows) {
    std::vector<std::string> result;
    for (const auto& row : rows) {
        result.push_back(row.id);
    }
    return result;
}

class SystemASRViews : public ViewTest {
  protected:
    // Leaving out the choice clears the shared setting instead of keeping the last one, so
    // consecutive calls within a test do not inherit a language. For the same reason a state
    // should be presented before the next one is built.
    static Feature::State state(std::vector<SystemLocaleInfo> locales,
                                std::optional<std::string> chosen = std::nullopt) {
        Feature::State state;
        state.locales = std::move(locales);
        state.dictovaSettings.withLock(
            [&](DictovaSettings& settings) { settings.systemTranscriptionLocale = chosen; });
        return state;
    }
};

// The list is cut at 30 rows while availableCount keeps the full number, and the rest is their
// difference: 45 - 30 = 15. The rows for 30 and 31 pin the edge, where the remainder goes from 0
// to 1.
TEST_F(SystemASRViews, DownloadableLanguagesListThirtyAndCountTheRest) {
    const struct {
        int count;
        std::size_t listed;
        int notShown;
    } cases[] = {{45, 30, 15}, {30, 30, 0}, {31, 30, 1}, {3, 3, 0}};
    for (const auto& each : cases) {
        const auto list = Presenter::presentList(state(available(each.count)));
        EXPECT_EQ(list.content, Content::downloadPrompt) << each.count;
        EXPECT_TRUE(list.showsMoreGroup);
        EXPECT_EQ(list.availableCount, each.count);
        EXPECT_EQ(list.available.size(), each.listed) << each.count;
        EXPECT_EQ(list.notShownCount, each.notShown) << each.count;
    }
}

TEST_F(SystemASRViews, ListShowsTheChosenPackFirstAndGroupsTheRest) {
    // Nothing installed or offered (unsupported languages never show).
    EXPECT_EQ(Presenter::presentList(state({pack("en-US", Status::unsupported)})).content,
              Content::noLanguages);

    // Three installed, one chosen: the chosen row alone above a group that counts all three.
    auto list = Presenter::presentList(
        state({pack("de-DE", Status::installed), pack("en-US", Status::installed),
               pack("fr-FR", Status::installed), pack("it-IT", Status::supported)},
              "en-US"));
    EXPECT_EQ(list.content, Content::installed);
    ASSERT_TRUE(list.selected.has_value());
    EXPECT_EQ(list.selected->id, "en-US");
    EXPECT_TRUE(list.showsChangeGroup);
    // The count includes the chosen pack although its row stands outside the group, so it is one
    // more than the two rows in otherInstalled.
    EXPECT_EQ(list.installedCount, 3);
    EXPECT_EQ(ids(list.otherInstalled), (std::vector<std::string>{"de-DE", "fr-FR"}));
    EXPECT_EQ(ids(list.available), (std::vector<std::string>{"it-IT"}));

    // No choice, or a choice that is not installed: every installed pack sits in the group,
    // and a chosen downloadable pack shows selected among the downloadable ones.
    for (const std::optional<std::string>& chosen :
         {std::optional<std::string>{}, std::optional<std::string>{"it-IT"}}) {
        list = Presenter::presentList(
            state({pack("de-DE", Status::installed), pack("it-IT", Status::supported)}, chosen));
        EXPECT_FALSE(list.selected.has_value());
        EXPECT_EQ(ids(list.otherInstalled), (std::vector<std::string>{"de-DE"}));
        ASSERT_EQ(list.available.size(), 1u);
        // One expectation serves both rounds: with no choice the downloadable row is unselected,
        // and with "it-IT" it is selected. Being selected must not make it look installed.
        EXPECT_EQ(list.available[0].selected, chosen.has_value());
        EXPECT_FALSE(list.available[0].installed);
    }

    // The one installed pack, chosen, nothing else to offer: no group at all.
    list = Presenter::presentList(state({pack("de-DE", Status::installed)}, "de-DE"));
    // The change group needs an installed pack other than the chosen one, and the other group
    // needs something to download. Neither exists here.
    EXPECT_TRUE(list.selected.has_value());
    EXPECT_FALSE(list.showsChangeGroup);
    EXPECT_FALSE(list.showsMoreGroup);
}

// Whether the pack is installed decides between selecting and downloading; the selected flag
// changes nothing. Clicking the selected pack selects it again, and a selected pack that is not
// installed is downloaded. A running download gives no action, so a second click cannot start
// another.
TEST_F(SystemASRViews, RowClicksChooseDownloadOrWait) {
    const struct {
        bool installed;
        bool selected;
        bool downloading;
        std::optional<Feature::Action> action;
    } cases[] = {{true, true, false, Feature::SelectLocale{"de-DE"}},
                 {true, false, false, Feature::SelectLocale{"de-DE"}},
                 {false, false, false, Feature::DownloadLocale{"de-DE"}},
                 {false, true, false, Feature::DownloadLocale{"de-DE"}},
                 {false, false, true, std::nullopt}};
    for (const auto& each : cases) {
        const SystemLocaleRowViewModel row{"de-DE", "German", each.selected, each.installed,
                                           each.downloading};
        // Both sides are compared as described text, which also covers the missing action and
        // makes a failure readable.
        EXPECT_EQ(describe(Presenter::clickAction(row)), describe(each.action))
            << each.installed << each.selected << each.downloading;
    }
}

TEST_F(SystemASRViews, ConfigurationShowsBadgeLoadingErrorAndSlots) {
    auto current = state({});
    current.isLoading = true;
    EXPECT_TRUE(Presenter::presentConfig(current).showsLoading);
    // isLoading is still true here. The loading line is for an empty list only, so a reload does
    // not put it over languages that are already known.
    current.locales = {pack("de-DE", Status::installed)};
    EXPECT_FALSE(Presenter::presentConfig(current).showsLoading);

    // Without a maximum there are no slots to count, so the value is absent instead of reading "0
    // of 0".
    EXPECT_FALSE(Presenter::presentConfig(current).languageSlots.has_value());
    current.reservedCount = 2;
    current.maxReserved = 5;
    // The stored error is a fixed message that the view recognises and replaces with a text
    // holding the current maximum, here 5. That is why the expected line contains a number the
    // state's error does not supply.
    current.downloadError = Feature::slotLimitMessage;
    current.engineType = SystemASREngineType::speechTranscriber;
    RecordingStore<Feature> store(std::move(current), main_);
    SystemASRConfigView view(store.child());
    view.resize(500, 400);
    EXPECT_EQ(view.slotsLine()->text(), "2 of 5 language slots used");
    EXPECT_EQ(view.errorLine()->text(),
              "Maximum 5 language packs allowed. Delete one to add another.");
    EXPECT_EQ(view.badge()->text(), "System speech recogniser (advanced model)");

    store.change([](Feature::State& changed) {
        changed.engineType = SystemASREngineType::unavailable;
        changed.downloadError.reset();
        changed.maxReserved = 0;
    });
    EXPECT_EQ(view.badge()->text(), "System speech unavailable");
    // The check is on the parent because the line is hidden together with the container around it.
    // The slots line below goes the same way once the maximum is 0.
    EXPECT_TRUE(view.errorLine()->parentWidget()->isHidden());
    EXPECT_TRUE(view.slotsLine()->parentWidget()->isHidden());

    // Each appearance reloads the languages.
    const auto mark = store.sentCount();
    // The widget has existed since before the mark; showing it is what sends the load.
    view.show();
    settle();
    EXPECT_EQ(store.sentSince(mark), described(std::vector<Feature::Action>{Feature::Task{}}));

    // The refusal speaks the interface language, with the count in its place, also after a
    // switch; a failure the recogniser described stays as it gave it.
    store.change([](Feature::State& changed) {
        changed.downloadError = Feature::slotLimitMessage;
        changed.maxReserved = 4;
    });
    // The error was set while the interface was English, so the view has to build the text again
    // on the switch, with the maximum of 4. The fixture applies English before each test, so
    // German does not carry over.
    Localization::apply("de");
    settle();
    EXPECT_EQ(view.errorLine()->text(),
              QString::fromUtf8("Höchstens 4 Sprachpakete sind erlaubt. Löschen Sie eines, um ein "
                                "weiteres hinzuzufügen."));
    store.change([](Feature::State& changed) { changed.downloadError = "disk full"; });
    EXPECT_EQ(view.errorLine()->text(), "disk full");
}

// Follows four packs through the real list: one chosen, one more installed, one downloadable and
// one being downloaded. The last still counts as downloadable, so the second group's label says 2.
TEST_F(SystemASRViews, RowsSendTheirActionsAndOnlyInstalledOnesCanBeDeleted) {
    auto locales = std::vector<SystemLocaleInfo>{
        pack("de-DE", Status::installed), pack("en-US", Status::installed),
        pack("it-IT", Status::supported), pack("ja-JP", Status::supported)};
    auto current = state(locales, "en-US");
    current.downloadingLocaleID = "ja-JP";
    RecordingStore<Feature> store(std::move(current), main_);
    SystemLocaleListView list(store.child());
    list.resize(480, 600);
    list.show();
    settle();
    ASSERT_NE(list.changeGroup(), nullptr);
    EXPECT_FALSE(list.changeGroup()->isExpanded());
    EXPECT_EQ(list.changeGroup()->label(), "Change Language (2 installed)");
    ASSERT_NE(list.moreGroup(), nullptr);
    EXPECT_EQ(list.moreGroup()->label(), "Download More Languages (2)");
    // Both groups start closed and are opened through their headers, as a user would, so that
    // their rows can be clicked and so that the end of the test can check they stay open.
    list.changeGroup()->header()->click();
    list.moreGroup()->header()->click();
    EXPECT_TRUE(list.row("ja-JP")->showsProgress());

    // Takes its own mark for each click, so only that click's actions are compared. An empty list
    // means the click must send nothing. If the row is missing, the assertion leaves this lambda
    // before the click would use a null pointer, and the test goes on with the next row.
    auto expectClick = [&](const std::string& id, std::vector<Feature::Action> expected) {
        const auto mark = store.sentCount();
        ASSERT_NE(list.row(id), nullptr) << id;
        click(list.row(id));
        EXPECT_EQ(store.sentSince(mark), described(expected)) << id;
    };
    expectClick("en-US", {Feature::SelectLocale{"en-US"}});  // chosen already: again
    expectClick("de-DE", {Feature::SelectLocale{"de-DE"}});
    expectClick("it-IT", {Feature::DownloadLocale{"it-IT"}});
    expectClick("ja-JP", {});

    QMenu installed;
    // Fills a menu the test owns instead of opening one on the row, so no popup has to be shown
    // and closed. A pack that is not installed adds no item at all.
    list.row("de-DE")->fillContextMenu(installed);
    EXPECT_EQ(menuTexts(installed), std::vector<QString>{"Delete Language Pack"});
    const auto mark = store.sentCount();
    trigger(installed, "Delete Language Pack");
    EXPECT_EQ(store.sentSince(mark),
              described(std::vector<Feature::Action>{Feature::DeleteLocale{"de-DE"}}));
    QMenu downloadable;
    list.row("it-IT")->fillContextMenu(downloadable);
    EXPECT_TRUE(downloadable.isEmpty());

    // The groups the user opened stay open when the list changes.
    store.change([](Feature::State& changed) { changed.downloadingLocaleID.reset(); });
    // Groups and rows are fetched again after the change instead of being kept in variables, so
    // the checks do not rely on the same widgets surviving an update.
    ASSERT_NE(list.changeGroup(), nullptr);
    EXPECT_TRUE(list.changeGroup()->isExpanded());
    EXPECT_TRUE(list.moreGroup()->isExpanded());
    EXPECT_FALSE(list.row("ja-JP")->showsProgress());
}

TEST_F(SystemASRViews, PageClosedWhileARowMenuIsOpenLeavesTheMenuWhole) {
    RecordingStore<Feature> store(
        state({pack("de-DE", Status::installed), pack("en-US", Status::installed)}, "en-US"),
        main_);
    // Held by pointer so that the list can be destroyed in the middle of the test, while the row's
    // menu is still open.
    auto list = std::make_unique<SystemLocaleListView>(store.child());
    list->resize(480, 600);
    list->show();
    settle();
    // QPointer turns null when the row is destroyed, so the last check can tell that the row went
    // with its list without touching freed memory. The row is found although its group has not
    // been opened.
    const QPointer<SystemLocaleRow> row = list->row("de-DE");
    ASSERT_FALSE(row.isNull());
    // The main window drops the page at once when another tab is chosen.
    EXPECT_TRUE(actWhileContextMenuIsOpen(row, [&] { list.reset(); }));
    EXPECT_TRUE(row.isNull());
}

// Moves one list from its empty text to the download prompt. The line that no longer applies is
// reported as null, not merely hidden. Of the 45 packs, 30 get rows and the closing line names the
// other 15; the rows exist without the test opening the group.
TEST_F(SystemASRViews, ListWithoutInstalledPacksSaysWhatToDo) {
    RecordingStore<Feature> store(state({}), main_);
    SystemLocaleListView list(store.child());
    ASSERT_NE(list.emptyLine(), nullptr);
    EXPECT_EQ(list.emptyLine()->text(), "No languages available");
    EXPECT_TRUE(list.rows().empty());

    store.change([](Feature::State& changed) { changed.locales = available(45); });
    EXPECT_EQ(list.emptyLine(), nullptr);
    ASSERT_NE(list.promptLine(), nullptr);
    EXPECT_EQ(list.promptLine()->text(), "Download a language to get started");
    EXPECT_EQ(list.rows().size(), 30u);
    ASSERT_NE(list.notShownLine(), nullptr);
    EXPECT_EQ(list.notShownLine()->text(), "15 more languages available");
}

}  // namespace
}  // namespace dictova::testing
