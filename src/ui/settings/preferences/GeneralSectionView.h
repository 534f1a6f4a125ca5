// The "General" section of the Settings page: launching at login, the taskbar entry, how text
// is inserted, the clipboard copy, display sleep, other audio while recording, and the size of
// the overlay's caption with a live preview.
//
// Four settings go through the settings record's binding (stored, and the application told to
// re-apply its mode); login, sleep and audio behaviour send their own actions, which store the
// value without that notice.
#pragma once

#include <QString>

#include <optional>

#include "core/records/RecordingAudioBehavior.h"
#include "features/settings/SettingsFeature.h"
#include "ui/settings/preferences/NotchCapsuleFontPreview.h"
#include "ui/settings/sections/SettingsSectionView.h"

class QCheckBox;
class QLabel;
class QSlider;

namespace dictova {

class MenuPicker;

struct GeneralSectionViewModel {
    bool openOnLogin = false;
    bool showDockIcon = true;
    bool useClipboardPaste = true;
    bool copyToClipboard = false;
    bool preventSystemSleep = true;
    RecordingAudioBehavior recordingAudioBehavior = RecordingAudioBehavior::doNothing;
    // The caption size as shown (notchCaptionDisplaySize), not as stored.
    double notchCapsuleFontSize = 13;
    int sliderValue = 13;
    friend bool operator==(const GeneralSectionViewModel&,
                           const GeneralSectionViewModel&) = default;
};

GeneralSectionViewModel presentGeneralSection(const SettingsFeature::State& state);

// The shown caption size (notchCaptionDisplaySize) in whole points with "pt" after it, the
// fraction dropped (13.6 reads 13pt), written as the interface language writes a size in
// points ("13 pt" in German).
QString notchCaptionSizeLabel(double fontSize);

// The caption text of the preview, shown as it is in every language.
inline constexpr const char* notchCaptionSampleText = "你好世界 Hello World";

class GeneralSectionView : public SettingsSectionView<GeneralSectionViewModel> {
  public:
    explicit GeneralSectionView(Store<SettingsFeature> store, QWidget* parent = nullptr);

    QCheckBox& openOnLoginToggle() const { return *openOnLogin_; }
    QCheckBox& showDockIconToggle() const { return *showDockIcon_; }
    QCheckBox& useClipboardPasteToggle() const { return *useClipboardPaste_; }
    QCheckBox& copyToClipboardToggle() const { return *copyToClipboard_; }
    QCheckBox& preventSystemSleepToggle() const { return *preventSystemSleep_; }
    MenuPicker& audioBehaviorPicker() const { return *audioBehavior_; }
    QSlider& sizeSlider() const { return *slider_; }
    QLabel& sizeLabel() const { return *sizeLabel_; }
    NotchCapsuleFontPreview& preview() const { return *preview_; }

  protected:
    void render(const GeneralSectionViewModel& model) override;

  private:
    class FormSection* section_;
    QCheckBox* openOnLogin_;
    QCheckBox* showDockIcon_;
    QCheckBox* useClipboardPaste_;
    QLabel* useClipboardPasteText_;
    QCheckBox* copyToClipboard_;
    QLabel* copyToClipboardText_;
    QCheckBox* preventSystemSleep_;
    QLabel* audioBehaviorTitle_;
    MenuPicker* audioBehavior_;
    QLabel* sizeTitle_;
    QLabel* sizeLabel_;
    QSlider* slider_;
    NotchCapsuleFontPreview* preview_;
};

}  // namespace dictova
