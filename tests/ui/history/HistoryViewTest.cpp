// The History tab over the root store: which content shows, the delete-all confirmation,
// the way to the settings, and rows following the playback.
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

#include <memory>
#include <vector>

#include "HistoryUiSupport.h"
#include "arch/MainExecutor.h"
#include "arch/Store.h"
#include "features/app/AppFeature.h"
#include "support/TestHome.h"
#include "ui/common/ContentUnavailableView.h"
#include "ui/history/HistoryPresenter.h"
#include "ui/history/HistoryView.h"
#include "ui/history/TranscriptView.h"

namespace dictova::testing {
namespace {

using Content = HistoryViewModel::Content;

// Drives the History tab as a user would: a test fills the shared settings and history, makeView
// builds a root store and a view scoped to it, and clicks are followed by settle() so that their
// effects reach the widgets. One test skips the store and checks the presenter alone. Settings and
// history are shared values outside the store, so they are written before the view is made and
// reset after each test. This player does nothing, so playback goes on until something stops it.
class SilentPlayer final : public AudioPlayer {
  public:
    void setDelegate(std::function<void()>) override {}
    void play() override {}
    void stop() override {}
};

class HistoryViewTest : public HistoryUiTest {
  protected:
    // The view goes first because it works on a scope of the store. Work still queued runs next,
    // while the executor is alive, and the shared values are reset last so that nothing running
    // late can change them for the next test.
    ~HistoryViewTest() override {
        view.reset();
        store.reset();
        executor->runPending();
        resetSharedValuesForTesting();
    }

    // The setting and the history are stored before the store and the view are made, so the first
    // content shown is already the one under test.
    void makeView(std::vector<Transcript> entries, bool saving = true) {
        dictovaSettings().withLock(
            [&](DictovaSettings& s) { s.saveTranscriptionHistory = saving; });
        transcriptionHistory().set(TranscriptionHistory{std::move(entries)});
        Dependencies dependencies = Dependencies::test();
        AudioPlayerClient audio;
        audio.makePlayer = [](const std::filesystem::path&) {
            return std::make_shared<SilentPlayer>();
        };
        dependencies.set(audio);
        store = std::make_unique<Store<AppFeature>>(AppFeature::State{}, dependencies, executor);
        HistoryView::Environment environment{dictovaSettings(), fixedCalendar(), {}, {}};
        view = std::make_unique<HistoryView>(store->scope(AppFeature::historyScope()), environment);
        view->resize(600, 600);
        view->show();
        // Lets the work queued while building and showing run, so a test starts from a view at
        // rest.
        settle();
    }
    // Queued store work comes first, then the Qt events it caused. Call it after every click or
    // shared change, before looking at the view.
    void settle() {
        executor->runPending();
        QCoreApplication::processEvents();
    }
    // Null when no confirmation is up or it has no button of that name, so a test first makes sure
    // the confirmation is showing.
    QPushButton* confirmationButton(const char* name) {
        return view->deleteConfirmation()
                   ? view->deleteConfirmation()->findChild<QPushButton*>(name)
                   : nullptr;
    }

    // Members are destroyed in reverse order, so the home, declared first, outlasts the executor,
    // store and view.
    TestHome home;
    std::shared_ptr<ManualMainExecutor> executor = std::make_shared<ManualMainExecutor>();
    // Takes the executor declared just above, so the two must stay in this order.
    ScopedMainExecutor scope{executor};
    std::unique_ptr<Store<AppFeature>> store;
    std::unique_ptr<HistoryView> view;
};

TEST_F(HistoryViewTest, ContentFollowsTheSettingAndTheList) {
    const Transcript a = transcript("a");
    const Transcript b = transcript("b");
    struct Case {
        const char* name;
        bool saving;
        std::vector<Transcript> entries;
        Content content;
        std::size_t rows;
    };
    const std::vector<Case> cases{
        {"saving off, with transcripts stored", false, {a, b}, Content::disabled, 0},
        {"saving on, nothing stored", true, {}, Content::empty, 0},
        {"saving on, two stored", true, {a, b}, Content::list, 2},
    };
    for (const auto& row : cases) {
        // The key holds the case's name, so no case sees the entries of another. Every case has b
        // playing and a expanded, even when nothing is to be listed, so the row counts also show
        // that these marks add no rows.
        HistoryFeature::State state{
            .transcriptionHistory = Shared<TranscriptionHistory>::inMemory(
                std::string("historyCase.") + row.name, TranscriptionHistory{row.entries}),
            .playingTranscriptID = b.id,
            .audioPlayer = {},
            .audioPlayerController = {},
            .expandedTranscriptIDs = {a.id}};
        const HistoryViewModel model = presentHistory(state, row.saving);
        EXPECT_EQ(model.content, row.content) << row.name;
        EXPECT_EQ(model.showsDeleteAll, row.content == Content::list) << row.name;
        ASSERT_EQ(model.rows.size(), row.rows) << row.name;
        // With two rows the marks must land on the right one: a is expanded but not playing, and b
        // is playing but not expanded.
        if (row.rows == 2) {
            EXPECT_EQ(model.rows[0].transcript.id, a.id);
            EXPECT_TRUE(model.rows[0].isExpanded);
            EXPECT_FALSE(model.rows[0].isPlaying);
            EXPECT_TRUE(model.rows[1].isPlaying);
            EXPECT_FALSE(model.rows[1].isExpanded);
        }
    }
}

TEST_F(HistoryViewTest, DeleteAllAsksAndCancelKeepsEverything) {
    makeView({transcript("a"), transcript("b")});
    EXPECT_EQ(view->shownContent(), view->findChild<QWidget*>("transcripts"));
    ASSERT_TRUE(view->deleteAllButton()->isVisible());

    view->deleteAllButton()->click();
    settle();
    ASSERT_TRUE(view->showingDeleteConfirmation());
    EXPECT_EQ(view->deleteConfirmation()->informativeText(),
              "Are you sure you want to delete all transcripts? This action cannot be undone.");
    confirmationButton("cancel")->click();
    settle();
    EXPECT_FALSE(view->showingDeleteConfirmation());
    // The stored history is checked as well as the rows, since either could change without the
    // other.
    EXPECT_EQ(transcriptionHistory().get().history.size(), 2u);
    EXPECT_EQ(view->rows().size(), 2u);

    // Asked a second time, which also shows that cancelling leaves the button working.
    view->deleteAllButton()->click();
    settle();
    confirmationButton("confirmDeleteAll")->click();
    settle();
    EXPECT_FALSE(view->showingDeleteConfirmation());
    EXPECT_TRUE(transcriptionHistory().get().history.empty());
    EXPECT_EQ(view->shownContent(), view->emptyNotice());
    EXPECT_EQ(view->emptyNotice()->title(), "No Transcriptions");
    EXPECT_FALSE(view->deleteAllButton()->isVisible());
}

TEST_F(HistoryViewTest, DisabledNoticeLeadsToTheSettingsWithoutChangingThem) {
    makeView({transcript("kept")}, false);
    EXPECT_EQ(view->shownContent(), view->disabledNotice());
    EXPECT_EQ(view->disabledNotice()->title(), "History Disabled");
    EXPECT_FALSE(view->deleteAllButton()->isVisible());
    // The button only leads to the settings tab. The stored setting is checked below to be still
    // off, so the user has to switch it on there.
    view->findChild<QPushButton*>("enableInSettings")->click();
    settle();
    EXPECT_EQ(store->state().activeTab, AppFeature::ActiveTab::settings);
    EXPECT_FALSE(dictovaSettings().get().saveTranscriptionHistory);

    // Switching saving on elsewhere shows the list at once.
    dictovaSettings().withLock([](DictovaSettings& s) { s.saveTranscriptionHistory = true; });
    settle();
    // The transcript stored while saving was off comes back, so switching off hides the list and
    // doesn't delete it.
    EXPECT_EQ(view->rows().size(), 1u);
}

TEST_F(HistoryViewTest, DeletingTheLastRowShowsTheEmptyNotice) {
    makeView({transcript("only")});
    ASSERT_EQ(view->rows().size(), 1u);
    // Deleting a single row asks for no confirmation, unlike deleting all.
    view->rows().front()->deleteButton()->click();
    settle();
    EXPECT_EQ(view->shownContent(), view->emptyNotice());
    EXPECT_TRUE(view->rows().empty());
    EXPECT_FALSE(view->deleteAllButton()->isVisible());
}

TEST_F(HistoryViewTest, OnlyThePlayingRowShowsStopAndNewEntriesArriveOnTop) {
    makeView({transcript("first"), transcript("second")});
    // A copy of the row pointers, so the same widgets can be followed after the view's own list
    // has changed.
    auto rows = view->rows();
    rows[0]->playButton()->click();
    settle();
    EXPECT_EQ(rows[0]->playButton()->toolTip(), "Stop playback");
    EXPECT_EQ(rows[1]->playButton()->toolTip(), "Play audio");
    // Playing the second row without stopping the first must turn the first one's button back to
    // "Play audio".
    rows[1]->playButton()->click();
    settle();
    EXPECT_EQ(rows[0]->playButton()->toolTip(), "Play audio");
    EXPECT_EQ(rows[1]->playButton()->toolTip(), "Stop playback");
    // Opened so that the new entry arrives while one row is both playing and expanded.
    rows[1]->detailsButton()->click();
    settle();
    EXPECT_NE(rows[1]->detailsBlock(), nullptr);

    // A dictation finishing while the tab is open: its row comes first, the others stay.
    const Transcript newest = transcript("newest");
    transcriptionHistory().withLock(
        [&](TranscriptionHistory& h) { h.history.insert(h.history.begin(), newest); });
    settle();
    ASSERT_EQ(view->rows().size(), 3u);
    EXPECT_EQ(view->rows()[0]->model()->text, "newest");
    // Compares widgets, not texts: the row that was at index 1 is now at index 2 and must be the
    // same object, not a rebuilt one.
    EXPECT_EQ(view->rows()[2], rows[1]);
    // The silent player never ends by itself, so playback is stopped before the fixture takes the
    // store down.
    store->send(AppFeature::History{HistoryFeature::StopPlayback{}});
}

}  // namespace
}  // namespace dictova::testing
