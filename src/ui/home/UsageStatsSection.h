// The first section of the Home tab: four cards with the totals of every dictation so far.
#pragma once

#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <array>
#include <chrono>
#include <optional>

#include "ui/common/EaseOut.h"
#include "ui/home/HomePresenter.h"
#include "ui/home/HomeStyle.h"

namespace dictova {

class UsageStatsSection : public QWidget {
  public:
    explicit UsageStatsSection(QWidget* parent = nullptr);
    void render(const UsageStatsViewModel& model);

    // The value texts in card order, for tests.
    std::array<QString, 4> values() const;
    bool showsStartHint() const { return !hint_->isHidden(); }

    // New totals count up from the ones shown over half a second, easing out; the frame timer
    // moves them on by the time that passed.
    void advance(double seconds);
    bool isCounting() const { return !count_.isSettled(); }

  private:
    void showValues(const UsageStatsViewModel& model);

    struct StatCard {
        QLabel* title;
        QLabel* value;
    };
    SectionHeader* header_;
    std::array<StatCard, 4> cards_{};
    QLabel* hint_;
    std::optional<UsageStats> shownTotals_;
    UsageStats countFrom_;
    UsageStats countTo_;
    EaseOut count_{0.5};
    QTimer frames_;
    std::chrono::steady_clock::time_point lastFrame_;
};

}  // namespace dictova
