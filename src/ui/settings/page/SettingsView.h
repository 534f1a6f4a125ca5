// The page of the Settings tab: every settings section in one scrolling column, the optional
// ones (permissions, output language, microphone) shown only while they apply. While the page
// is on screen the settings feature's start-up task runs (languages, models, devices, the key
// capture); it is cancelled when the page is hidden or goes.
#pragma once

#include <QWidget>

#include <string>

#include "ui/settings/sections/ModelSectionView.h"
#include "ui/settings/sections/PermissionsSectionView.h"
#include "ui/settings/sections/SettingsSectionView.h"

class QVBoxLayout;

namespace dictova {

class LanguageSectionView;
class MicrophoneSelectionSectionView;

struct SettingsPageModel {
    bool showsPermissions = false;
    bool showsOutputLanguage = false;
    bool showsMicrophone = false;
    friend bool operator==(const SettingsPageModel&, const SettingsPageModel&) = default;
};

// Whether the dictation's output language can be chosen: always for the cloud, never for the
// Parakeet and Qwen3 models nor the system recogniser, which pick the language themselves.
bool showsOutputLanguage(const std::string& transcriptionMode, const std::string& selectedModel);

SettingsPageModel presentSettingsPage(const SettingsFeature::State& state,
                                      const SettingsPermissions& permissions);

class SettingsView : public SettingsSectionView<SettingsPageModel> {
  public:
    // `systemModeOffered`: the system speech recogniser is built in and has a language pack.
    SettingsView(Store<SettingsFeature> store, SettingsPermissions permissions,
                 bool systemModeOffered, QWidget* parent = nullptr);
    ~SettingsView() override;

    // New statuses from the application: the permissions section is built anew.
    void setPermissions(SettingsPermissions permissions);

    // The places of the column, top to bottom, shown or not.
    std::vector<QWidget*> places() const;
    // The places shown, top to bottom.
    std::vector<QWidget*> shownPlaces() const;
    PermissionsSectionView* permissionsSection() const { return permissions_; }
    ModelSectionView& modelSection() const { return *model_; }

  protected:
    void render(const SettingsPageModel& model) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void startTask();
    void cancelTask();

    SettingsPermissions permissionStatuses_;
    QVBoxLayout* column_;
    QWidget* permissionsPlace_;
    QVBoxLayout* permissionsHolder_;
    PermissionsSectionView* permissions_ = nullptr;
    ModelSectionView* model_;
    LanguageSectionView* outputLanguage_;
    MicrophoneSelectionSectionView* microphone_;
    bool taskRunning_ = false;
};

}  // namespace dictova
