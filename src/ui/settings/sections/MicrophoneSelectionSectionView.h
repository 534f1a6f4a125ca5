// The "Microphone Selection" section: pins dictation to one input device instead of the
// system's default source, names the current default, refreshes the list on request and
// warns when the pinned device is not connected (recording then uses the default).
#pragma once

#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "ui/common/MenuPicker.h"
#include "ui/settings/sections/SettingsSectionView.h"

class QLabel;
class QToolButton;

namespace dictova {

class LabelRow;

struct MicrophoneSectionModel {
    // The listed devices; the picker shows the system default above them.
    std::vector<MenuPicker::Option> devices;
    std::optional<QString> selection;
    bool showsWarning = false;
    // The sound server's default device; the system default's title names it, in the
    // interface language of the moment.
    std::optional<std::string> defaultDeviceName;
    // The listed devices' ids joined with "|": a changed list, a reordering included, builds
    // the picker anew.
    QString identity;
    friend bool operator==(const MicrophoneSectionModel&, const MicrophoneSectionModel&) = default;
};

MicrophoneSectionModel presentMicrophoneSection(const SettingsFeature::State& state);

// "System Default", or "System Default (name)" when the default device's name is known.
QString systemDefaultLabel(const std::optional<std::string>& defaultName);

class MicrophoneSelectionSectionView : public SettingsSectionView<MicrophoneSectionModel> {
  public:
    explicit MicrophoneSelectionSectionView(Store<SettingsFeature> store,
                                            QWidget* parent = nullptr);

    MenuPicker& picker() const { return *picker_; }
    QToolButton& refreshButton() const { return *refresh_; }
    QLabel& warning() const { return *warning_; }

  protected:
    void render(const MicrophoneSectionModel& model) override;

  private:
    class FormSection* section_;
    LabelRow* row_;
    MenuPicker* picker_;
    QToolButton* refresh_;
    QLabel* warning_;
    QString identity_;
};

}  // namespace dictova
