// The Home tab: a scrolling column of the usage statistics, Try Voice Input, the setup
// checklist and What's New over the home feature's store. The application hands it the
// permission statuses and whether a hotkey dictation is recording. It renders again after
// every change of the store, of the shared values it shows, of those inputs and of the
// interface language, and it sends the feature's `task` each time it is built and ends it when
// it goes.
#pragma once

#include <QScrollArea>
#include <QWidget>

#include <optional>

#include "arch/Shared.h"
#include "arch/Store.h"
#include "arch/Subscription.h"
#include "features/home/HomeFeature.h"
#include "ui/home/HomePresenter.h"

namespace dictova {

class UsageStatsSection;
class TryVoiceInputSection;
class GetStartedSection;
class WhatsNewSection;

class HomePage : public QWidget {
  public:
    HomePage(Store<HomeFeature> store, HomeInputs inputs, QWidget* parent = nullptr);
    ~HomePage() override;

    void setInputs(const HomeInputs& inputs);

    const std::optional<HomeViewModel>& viewModel() const { return shown_; }
    UsageStatsSection& usageStats() const { return *usageStats_; }
    TryVoiceInputSection& tryVoiceInput() const { return *tryVoiceInput_; }
    GetStartedSection& getStarted() const { return *getStarted_; }
    WhatsNewSection& whatsNew() const { return *whatsNew_; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void refresh(bool force);
    void render(const HomeViewModel& model);

    Store<HomeFeature> store_;
    HomeInputs inputs_;
    std::optional<HomeViewModel> shown_;
    UsageStatsSection* usageStats_;
    TryVoiceInputSection* tryVoiceInput_;
    GetStartedSection* getStarted_;
    WhatsNewSection* whatsNew_;
    Subscription storeSubscription_;
    Subscription usageStatsSubscription_;
    Subscription settingsSubscription_;
    Subscription modelSubscription_;
};

}  // namespace dictova
