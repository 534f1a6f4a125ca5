// The Home tab's setup checklist: four steps that lead to the places where the program is set
// up, replaced by an "All set!" card and two suggested next steps once every step is done.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <array>
#include <functional>

#include "features/home/HomeFeature.h"
#include "ui/home/ChecklistRow.h"
#include "ui/home/HomePresenter.h"
#include "ui/home/HomeStyle.h"

namespace dictova {

class Card;

class GetStartedSection : public QWidget {
  public:
    using Send = std::function<void(HomeFeature::Action)>;

    explicit GetStartedSection(Send send, QWidget* parent = nullptr);
    void render(const GetStartedViewModel& model);

    // For tests and screenshots.
    ChecklistRow* row(std::size_t index) const { return rows_.at(index); }
    bool showsChecklist() const;
    bool showsAllSet() const;
    QPushButton* customizeStyleButton() const { return customizeStyle_; }
    QPushButton* enableAIEnhanceButton() const { return enableAIEnhance_; }

  private:
    Send send_;
    GetStartedViewModel shown_;
    SectionHeader* header_;
    Card* checklist_;
    std::array<ChecklistRow*, 4> rows_{};
    Card* allSet_;
    QLabel* allSetTitle_;
    QLabel* allSetText_;
    QWidget* nextSteps_;
    QLabel* nextStepsTitle_;
    QPushButton* customizeStyle_;
    QPushButton* enableAIEnhance_;
};

}  // namespace dictova
