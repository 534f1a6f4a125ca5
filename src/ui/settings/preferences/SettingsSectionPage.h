// A page or section over the settings store. Besides the store's actions it follows the shared
// settings value itself: some controls (a model choice, a category prompt) write the settings
// directly under their lock, which sends no action, and every page showing the settings must
// still draw the new value.
#pragma once

#include <QLayout>
#include <QWidget>

#include <utility>

#include "arch/Shared.h"
#include "features/settings/SettingsFeature.h"
#include "ui/common/StorePage.h"

namespace dictova {

template <class ViewModel>
class SettingsSectionPage : public StorePage<SettingsFeature, ViewModel> {
  public:
    using Base = StorePage<SettingsFeature, ViewModel>;
    using Base::Base;

  protected:
    // Call instead of start() at the end of the subclass's constructor.
    void startFollowingSettings() {
        this->start();
        settingsSubscription_ = this->store().state().dictovaSettings.subscribe(
            [this](const DictovaSettings&) { this->refreshFromState(); });
    }

  private:
    SharedSubscription settingsSubscription_;
};

// Shows or hides a row of a FormSection together with the separator drawn above it.
inline void setFormRowVisible(QWidget* row, bool visible) {
    row->setVisible(visible);
    QWidget* body = row->parentWidget();
    if (body == nullptr || body->layout() == nullptr) {
        return;
    }
    const int index = body->layout()->indexOf(row);
    if (index > 0) {
        if (QWidget* separator = body->layout()->itemAt(index - 1)->widget()) {
            separator->setVisible(visible);
        }
    }
}

}  // namespace dictova
