// The base of every page and section over the settings store: a presenter from the settings
// state to the view model, and a widget that renders it (see StorePage). Besides the store's
// own changes, a section follows the shared values the state holds (the settings record, the
// two capture flags, the hotkey permissions): some controls change them directly under their
// lock, which sends no action, and another window may change them too.
#pragma once

#include <QVBoxLayout>
#include <QWidget>

#include <string>
#include <utility>
#include <vector>

#include "arch/Shared.h"
#include "features/settings/SettingsFeature.h"
#include "ui/common/FormSection.h"
#include "ui/common/Owned.h"
#include "ui/common/StorePage.h"

namespace dictova {

// The settings feature's binding action for one field of the settings record.
template <class T>
SettingsFeature::Action bindSetting(std::string name, T DictovaSettings::*member, T value) {
    return SettingsFeature::BindingAction{
        SettingsFeature::Binding::setting(std::move(name), member, std::move(value))};
}

template <class ViewModel>
class SettingsSectionView : public StorePage<SettingsFeature, ViewModel> {
  public:
    using Base = StorePage<SettingsFeature, ViewModel>;
    using Base::Base;

  protected:
    // Renders the current state and follows the store and the shared values from then on.
    // Called at the end of the subclass's constructor, once its widgets exist.
    void start() {
        Base::start();
        const SettingsFeature::State& state = this->store().state();
        const auto refresh = [this](const auto&) { this->refreshFromState(); };
        shared_.push_back(state.dictovaSettings.subscribe(refresh));
        shared_.push_back(state.isSettingHotKey.subscribe(refresh));
        shared_.push_back(state.isSettingPasteLastTranscriptHotkey.subscribe(refresh));
        shared_.push_back(state.hotkeyPermissionState.subscribe(refresh));
    }

    // The section drawn as one form group filling the view.
    FormSection* addFormSection() {
        auto* layout = makeOwned<QVBoxLayout>(this);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* section = makeOwned<FormSection>(this);
        layout->addWidget(section);
        return section;
    }

  private:
    std::vector<SharedSubscription> shared_;
};

}  // namespace dictova
