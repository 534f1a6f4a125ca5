// The first-run window: a globe, "Choose Your Language", a grid of the thirteen interface
// languages (flag and own name) in three columns, and Continue. It has no close button: the
// way out is Continue.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <vector>

#include "arch/Store.h"
#include "arch/Subscription.h"
#include "features/onboarding/OnboardingFeature.h"

namespace dictova {

class OnboardingWindow : public QWidget {
  public:
    explicit OnboardingWindow(Store<OnboardingFeature> store);
    ~OnboardingWindow() override;

    // The language cells in the order of the languages; the selected one is checked.
    const std::vector<QPushButton*>& cells() const { return cells_; }
    QPushButton& continueButton() { return *continue_; }
    // The globe symbol above the title, 56 points in the accent colour.
    const QLabel& globe() const { return *globe_; }
    static constexpr int globeSize = 56;

  protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void render(const OnboardingFeature::State& state);
    // The fixed texts in the interface language; the language names stay in their own.
    void retranslate();

    Store<OnboardingFeature> store_;
    QLabel* globe_;
    std::vector<QPushButton*> cells_;
    QPushButton* continue_;
    QLabel* title_;
    QLabel* subtitle_;
    bool sentTask_ = false;
    Subscription subscription_;
};

}  // namespace dictova
