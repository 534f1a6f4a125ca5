// The first section of the Home tab: four cards with the totals of every dictation so far.
#pragma once

#include <QLabel>
#include <QWidget>

#include <array>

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

  private:
    struct StatCard {
        QLabel* title;
        QLabel* value;
    };
    SectionHeader* header_;
    std::array<StatCard, 4> cards_{};
    QLabel* hint_;
};

}  // namespace dictova
