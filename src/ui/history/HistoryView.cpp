/*
 * Shows the history as one page of a stack, with a row widget for each transcript. The function
 * given to StorePage turns the feature state and the current settings into a HistoryViewModel;
 * render() puts such a model on screen and hands its rows to renderRows(). The buttons and rows
 * change no data themselves but send actions to the store. renderRows() maintains both rowsById_,
 * which finds the widget for a transcript, and order_, which holds the sequence on screen.
 */
#include "ui/history/HistoryView.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "features/shared/SharedKeys.h"
#include "platform/desktop/ApplicationIndex.h"
#include "ui/common/ContentUnavailableView.h"
#include "ui/common/Localization.h"
#include "ui/common/Owned.h"
#include "ui/common/ScrollColumn.h"
#include "ui/common/SymbolIcons.h"
#include "ui/common/ViewKitStyle.h"
#include "ui/history/TranscriptView.h"

namespace dictova {

using Feature = HistoryFeature;

HistoryView::Environment HistoryView::Environment::live() {
    Environment environment{dictovaSettings(), DisplayCalendar::system(), {}, {}};
    // No value means the application is not in the index, which differs from an entry whose icon
    // name is empty.
    environment.lookupApplication = [](const std::string& identifier) -> std::optional<QString> {
        const auto entry = desktop::ApplicationIndex::shared().find(identifier);
        if (!entry) {
            return std::nullopt;
        }
        return QString::fromStdString(entry->icon);
    };
    environment.watchApplications = [](std::function<void()> onChange) {
        return desktop::ApplicationIndex::shared().subscribe(std::move(onChange));
    };
    return environment;
}

// The base is constructed before environment_, so the presenting function copies the settings
// handle out of the parameter, before the member initialiser moves from it. Copying from
// environment_ there would read a member that does not exist yet.
HistoryView::HistoryView(Store<HistoryFeature> store, Environment environment, QWidget* parent)
    : StorePage(
          std::move(store),
          [settings = environment.settings](const HistoryFeature::State& state) {
              // Read at each call, so a refresh after the switch is flipped sees the new value.
              return presentHistory(state, settings.get().saveTranscriptionHistory);
          },
          parent),
      environment_(std::move(environment)) {
    setObjectName("historyView");
    auto* layout = makeOwned<QVBoxLayout>(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The toolbar: one destructive button that asks before anything is deleted.
    auto* toolbar = makeOwned<QWidget>(this);
    toolbar->setObjectName("toolbar");
    auto* toolbarLayout = makeOwned<QHBoxLayout>(toolbar);
    toolbarLayout->setContentsMargins(16, 4, 16, 0);
    toolbarLayout->addStretch(1);
    deleteAll_ = makeOwned<QToolButton>(toolbar);
    deleteAll_->setObjectName("deleteAll");
    deleteAll_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    deleteAll_->setAutoRaise(true);
    deleteAll_->setIconSize(QSize(14, 14));
    toolbarLayout->addWidget(deleteAll_);
    layout->addWidget(toolbar);
    connect(deleteAll_, &QToolButton::clicked, this, [this] { askToDeleteAll(); });

    stack_ = makeOwned<QStackedWidget>(this);
    layout->addWidget(stack_, 1);

    disabled_ = makeOwned<ContentUnavailableView>("clock.arrow.circlepath"_symbol, QString(),
                                                  QString(), stack_);
    disabled_->setObjectName("historyDisabled");
    auto* enable = makeOwned<QPushButton>(disabled_);
    enable->setObjectName("enableInSettings");
    enable->setFlat(true);
    enable->setCursor(Qt::PointingHandCursor);
    connect(enable, &QPushButton::clicked, this, [this] { send(Feature::NavigateToSettings{}); });
    disabled_->addAction(enable);
    stack_->addWidget(disabled_);

    empty_ = makeOwned<ContentUnavailableView>("text.bubble"_symbol, QString(), QString(), stack_);
    empty_->setObjectName("noTranscriptions");
    stack_->addWidget(empty_);

    scroll_ = makeScrollArea(stack_);
    scroll_->setObjectName("transcripts");
    // A permanent scroll bar keeps the width left for the rows the same however many there are, so
    // their text does not rewrap when the list outgrows the page.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent; setWidget() below passes it to the scroll area, which then owns it.
    list_ = makeOwned<QWidget>();
    list_->setObjectName("transcriptList");
    listLayout_ = makeOwned<QVBoxLayout>(list_);
    listLayout_->setContentsMargins(16, 16, 16, 16);
    listLayout_->setSpacing(12);
    // The stretch stays the last item, because renderRows() inserts its rows from position 0 up.
    // It takes the spare height and keeps a short list at the top.
    listLayout_->addStretch(1);
    scroll_->setWidget(list_);
    stack_->addWidget(scroll_);

    // The save setting is not part of the state given to the presenter, so a change to it needs
    // its own refresh.
    settingsSubscription_ =
        environment_.settings.subscribe([this](const DictovaSettings&) { refreshFromState(); });
    // `this->` is needed: the plain name means the constructor's parameter, which has already been
    // moved from.
    historySubscription_ = this->store().state().transcriptionHistory.subscribe(
        [this](const TranscriptionHistory&) { refreshFromState(); });
    if (environment_.watchApplications) {
        applicationsSubscription_ = environment_.watchApplications([this] {
            // The rows are looked up when the callback runs, so it reaches those on screen then,
            // not those present at subscription.
            for (auto* row : rows()) {
                row->refresh();
            }
        });
    }
    // Comes last because render() dereferences the widgets made above, and a virtual call from the
    // base constructor could not reach this class's render().
    start();
}

HistoryView::~HistoryView() = default;

bool HistoryView::showingDeleteConfirmation() const {
    // The box deletes itself on closing, and the QPointer then reads as null instead of dangling.
    // The visibility test covers a box already closed but not yet deleted.
    return !confirmation_.isNull() && confirmation_->isVisible();
}

QWidget* HistoryView::shownContent() const {
    return stack_->currentWidget();
}

std::vector<TranscriptView*> HistoryView::rows() const {
    std::vector<TranscriptView*> result;
    // at() throws for an unknown id, so every id in order_ must have an entry in rowsById_. That
    // does not hold halfway through renderRows(), which must therefore not call this.
    for (const auto& id : order_) {
        result.push_back(rowsById_.at(id));
    }
    return result;
}

void HistoryView::render(const HistoryViewModel& model) {
    // Texts, icon and colours are set at every render rather than once in the constructor, so a
    // new interface language or palette shows the next time a model is rendered.
    disabled_->setTitle(localized("History Disabled"));
    disabled_->setDescription(localized("Transcription history is currently disabled."));
    if (auto* enable = disabled_->findChild<QPushButton*>("enableInSettings")) {
        enable->setText(localized("Enable in Settings"));
    }
    empty_->setTitle(localized("No Transcriptions"));
    empty_->setDescription(localized("Your transcription history will appear here."));
    deleteAll_->setText(localized("Delete All"));
    deleteAll_->setIcon(SymbolIcons::icon("trash"_symbol, ViewKitStyle::red()));
    ViewKitStyle::setTextColour(deleteAll_, ViewKitStyle::red());
    // Hides the whole toolbar, not just the button, so no empty strip stays above the notices.
    deleteAll_->parentWidget()->setVisible(model.showsDeleteAll);

    switch (model.content) {
        case HistoryViewModel::Content::disabled:
            stack_->setCurrentWidget(disabled_);
            break;
        case HistoryViewModel::Content::empty:
            stack_->setCurrentWidget(empty_);
            break;
        case HistoryViewModel::Content::list:
            stack_->setCurrentWidget(scroll_);
            break;
    }
    // Runs for the notices too: their models have no rows, so the row widgets of an earlier list
    // are dropped.
    renderRows(model);
}

// Rows keep their identity by transcript, so a row's own "Copied" confirmation survives
// other rows coming and going; rows of transcripts that are gone are dropped.
void HistoryView::renderRows(const HistoryViewModel& model) {
    std::vector<Uuid> next;
    for (const auto& row : model.rows) {
        next.push_back(row.transcript.id);
    }
    // With A, B, C on screen and a model of D, A, C, this pass drops B; the next one creates D at
    // position 0 and puts A at 1 and C at 2.
    for (auto it = rowsById_.begin(); it != rowsById_.end();) {
        if (std::find(next.begin(), next.end(), it->first) == next.end()) {
            listLayout_->removeWidget(it->second);
            it->second->hide();
            // Deletion waits for the event loop, since a render can be set off by a button inside
            // this very row. Hiding it first makes it vanish at once.
            it->second->deleteLater();
            it = rowsById_.erase(it);
        } else {
            ++it;
        }
    }
    int position = 0;
    for (const auto& row : model.rows) {
        const Uuid id = row.transcript.id;
        TranscriptView* view = nullptr;
        if (auto found = rowsById_.find(id); found != rowsById_.end()) {
            view = found->second;
            // Taken out before it is inserted again, so that the items ahead of `position` are
            // exactly the rows already placed in this pass.
            listLayout_->removeWidget(view);
        } else {
            const std::string text = row.transcript.text;
            // The callbacks run long after this loop, so they capture copies and not the `row`
            // reference.
            TranscriptView::Callbacks callbacks{
                [this, id] { send(Feature::PlayTranscript{id}); },
                [this, text] { send(Feature::CopyToClipboard{text}); },
                [this, id] { send(Feature::DeleteTranscript{id}); },
                [this, id] { send(Feature::ToggleTranscriptExpansion{id}); },
            };
            view = makeOwned<TranscriptView>(environment_.calendar, environment_.lookupApplication,
                                             std::move(callbacks), list_);
            rowsById_[id] = view;
        }
        listLayout_->insertWidget(position++, view);
        // Kept and new rows alike get the current transcript and flags; only the widget is reused.
        view->setTranscript(row.transcript, row.isPlaying, row.isExpanded);
    }
    order_ = std::move(next);
}

void HistoryView::askToDeleteAll() {
    // A second click while the question is open leaves the first box in place instead of stacking
    // another.
    if (showingDeleteConfirmation()) {
        return;
    }
    auto* box = makeOwned<QMessageBox>(this);
    box->setObjectName("deleteAllConfirmation");
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(localized("Delete All Transcripts"));
    box->setText(localized("Delete All Transcripts"));
    box->setInformativeText(localized(
        "Are you sure you want to delete all transcripts? This action cannot be undone."));
    QPushButton* confirm = box->addButton(localized("Delete All"), QMessageBox::DestructiveRole);
    confirm->setObjectName("confirmDeleteAll");
    QPushButton* cancel = box->addButton(localized("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName("cancel");
    // Cancel answers both Enter and Escape, so deleting takes a deliberate press of the other
    // button.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    connect(box, &QMessageBox::buttonClicked, this, [this, confirm](QAbstractButton* pressed) {
        if (pressed == confirm) {
            send(Feature::ConfirmDeleteAll{});
        }
    });
    confirmation_ = box;
    // open() returns at once, without a nested event loop; the answer arrives through
    // buttonClicked above.
    box->open();
}

}  // namespace dictova
