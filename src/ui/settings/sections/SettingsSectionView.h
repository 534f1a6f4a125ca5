// The base of every settings section: a presenter from the settings state to the section's
// view model, and a widget that renders it. Besides the store's own changes, a section
// follows the shared values the state holds (the settings record, the two capture flags, the
// hotkey permissions), since some controls change them directly under their lock and another
// window may change them too; a view model equal to the one on screen is not rendered again.
#pragma once

#include <QEvent>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "arch/Store.h"
#include "features/settings/SettingsFeature.h"

namespace dictova {

// The settings feature's binding action for one field of the settings record.
template <class T>
SettingsFeature::Action bindSetting(std::string name, T DictovaSettings::*member, T value) {
    return SettingsFeature::BindingAction{
        SettingsFeature::Binding::setting(std::move(name), member, std::move(value))};
}

template <class ViewModel>
class SettingsSectionView : public QWidget {
  public:
    using State = SettingsFeature::State;
    using Presenter = std::function<ViewModel(const State&)>;

    SettingsSectionView(Store<SettingsFeature> store, Presenter present, QWidget* parent = nullptr)
        : QWidget(parent), store_(std::move(store)), present_(std::move(present)) {}

    const Store<SettingsFeature>& store() const { return store_; }
    // The view model on screen; none before start().
    const std::optional<ViewModel>& viewModel() const { return shown_; }

  protected:
    virtual void render(const ViewModel& model) = 0;

    // Called at the end of the subclass's constructor, once its widgets exist.
    void start() {
        refresh();
        subscription_ = store_.subscribe([this](const State&) { refresh(); });
        const State& state = store_.state();
        shared_.push_back(state.dictovaSettings.subscribe([this](const auto&) { refresh(); }));
        shared_.push_back(state.isSettingHotKey.subscribe([this](const auto&) { refresh(); }));
        shared_.push_back(
            state.isSettingPasteLastTranscriptHotkey.subscribe([this](const auto&) { refresh(); }));
        shared_.push_back(
            state.hotkeyPermissionState.subscribe([this](const auto&) { refresh(); }));
    }

    void send(SettingsFeature::Action action) const { store_.send(std::move(action)); }

    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::LanguageChange && shown_) {
            render(*shown_);
        }
        QWidget::changeEvent(event);
    }

    // Renders the current state when its view model changed.
    void refresh() {
        ViewModel next = present_(store_.state());
        if (shown_ && *shown_ == next) {
            return;
        }
        shown_ = std::move(next);
        render(*shown_);
    }

  private:
    Store<SettingsFeature> store_;
    Presenter present_;
    std::optional<ViewModel> shown_;
    Subscription subscription_;
    std::vector<SharedSubscription> shared_;
};

}  // namespace dictova
