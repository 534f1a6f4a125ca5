// The History tab: the notice that history saving is off, the notice that there is nothing
// yet, or the transcripts newest first with a "Delete All" button that asks first.
#pragma once

#include <QMessageBox>
#include <QPointer>

#include <map>
#include <memory>

#include "arch/Shared.h"
#include "arch/Store.h"
#include "core/records/DictovaSettings.h"
#include "features/history/HistoryFeature.h"
#include "ui/common/StorePage.h"
#include "ui/history/DisplayCalendar.h"
#include "ui/history/HistoryPresenter.h"
#include "ui/history/TranscriptRowPresenter.h"

class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace dictova {

class ContentUnavailableView;
class TranscriptView;

class HistoryView : public StorePage<HistoryFeature, HistoryViewModel> {
  public:
    struct Environment {
        Shared<DictovaSettings> settings;
        DisplayCalendar calendar;
        ApplicationLookup lookupApplication;
        // Runs the callback whenever the installed applications change; empty: never.
        std::function<Subscription(std::function<void()>)> watchApplications;

        // The shared settings, the system calendar and the installed applications.
        static Environment live();
    };

    explicit HistoryView(Store<HistoryFeature> store, Environment environment = Environment::live(),
                         QWidget* parent = nullptr);
    ~HistoryView() override;

    // For tests and screenshots.
    bool showingDeleteConfirmation() const;
    QMessageBox* deleteConfirmation() const { return confirmation_.data(); }
    QToolButton* deleteAllButton() const { return deleteAll_; }
    ContentUnavailableView* disabledNotice() const { return disabled_; }
    ContentUnavailableView* emptyNotice() const { return empty_; }
    QWidget* shownContent() const;
    std::vector<TranscriptView*> rows() const;

  protected:
    void render(const HistoryViewModel& model) override;

  private:
    void askToDeleteAll();
    void renderRows(const HistoryViewModel& model);

    Environment environment_;
    QToolButton* deleteAll_;
    QStackedWidget* stack_;
    ContentUnavailableView* disabled_;
    ContentUnavailableView* empty_;
    QScrollArea* scroll_;
    QWidget* list_;
    QVBoxLayout* listLayout_;
    std::map<Uuid, TranscriptView*> rowsById_;
    std::vector<Uuid> order_;
    QPointer<QMessageBox> confirmation_;
    SharedSubscription settingsSubscription_;
    SharedSubscription historySubscription_;
    Subscription applicationsSubscription_;
};

}  // namespace dictova
