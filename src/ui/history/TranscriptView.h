// One transcript of the history as a card: the text, a footer with where, when and how long,
// four small buttons (details, copy, play or stop, delete) and, while expanded, the details.
// It calls one callback per press and keeps only the short "Copied" confirmation itself.
#pragma once

#include <QFrame>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>
#include <vector>

#include "core/records/Transcript.h"
#include "ui/history/CopyFeedback.h"
#include "ui/history/DisplayCalendar.h"
#include "ui/history/TranscriptRowPresenter.h"

class QHBoxLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace dictova {

class ElidingLabel;

class TranscriptView : public QFrame {
  public:
    struct Callbacks {
        std::function<void()> onPlay;
        std::function<void()> onCopy;
        std::function<void()> onDelete;
        std::function<void()> onToggleExpansion;
    };

    TranscriptView(DisplayCalendar calendar, ApplicationLookup lookup, Callbacks callbacks,
                   QWidget* parent = nullptr);

    void setTranscript(const Transcript& transcript, bool isPlaying, bool isExpanded);
    // Presents again with the same values (the interface language or the installed
    // applications changed).
    void refresh();

    const std::optional<TranscriptRowModel>& model() const { return shown_; }
    QToolButton* detailsButton() const { return details_; }
    QToolButton* copyButton() const { return copy_; }
    QToolButton* playButton() const { return play_; }
    QToolButton* deleteButton() const { return delete_; }
    QWidget* detailsBlock() const { return detailsBlock_; }

    static constexpr double cornerRadius = 8.0;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void copyPressed();
    void render(const TranscriptRowModel& model);
    // Opening and closing the details slides them in and out over 0.2 s.
    void unfold(QWidget* block);
    void foldAway(QWidget* block);
    void dropFolding();

    DisplayCalendar calendar_;
    ApplicationLookup lookup_;
    Callbacks callbacks_;
    Transcript transcript_;
    bool isPlaying_ = false;
    bool isExpanded_ = false;
    CopyFeedback copyFeedback_;
    QTimer copyTimer_;
    std::optional<TranscriptRowModel> shown_;

    QVBoxLayout* layout_;
    QLabel* text_;
    QLabel* appIcon_;
    ElidingLabel* appName_;
    QLabel* appSeparator_;
    QLabel* day_;
    QLabel* time_;
    QLabel* duration_;
    QToolButton* details_;
    QToolButton* copy_;
    QToolButton* play_;
    QToolButton* delete_;
    QWidget* detailsBlock_ = nullptr;
    std::optional<std::vector<TranscriptDetailSection>> detailsShown_;
    QPointer<QWidget> folding_;  // closed details still sliding out
    bool rendered_ = false;
};

}  // namespace dictova
