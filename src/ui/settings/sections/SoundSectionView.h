// The "Sound" section: the sound effects on or off and their volume. The stored volume runs
// from 0 to 0.2 (the loudest the effects play); the slider and its label show it as 0 to 100 %.
#pragma once

#include <QString>

#include "ui/settings/sections/SettingsSectionView.h"

class QCheckBox;
class QLabel;
class QSlider;

namespace dictova {

struct SoundSectionModel {
    bool enabled = true;
    double sliderValue = 1;  // 0 to 1
    int percent = 100;       // of the loudest
    friend bool operator==(const SoundSectionModel&, const SoundSectionModel&) = default;
};

SoundSectionModel presentSoundSection(const SettingsFeature::State& state);

namespace SoundVolume {
// The slider position (0 to 1) of a stored volume; a stored value that is not a number reads
// as the loudest.
double sliderValue(double stored);
// The stored volume of a slider position: never above 0.2, never below 0.
double storedValue(double slider);
// The share of the loudest in whole percent, rounded half away from zero.
int percent(double stored);
// `percent` as the interface language writes a percentage: "100%", "100 %" in German.
QString percentText(int percent);
// percentText of percent(stored): "100%", "50%", "1%".
QString percentLabel(double stored);
}  // namespace SoundVolume

class SoundSectionView : public SettingsSectionView<SoundSectionModel> {
  public:
    explicit SoundSectionView(Store<SettingsFeature> store, QWidget* parent = nullptr);

    QCheckBox& effectsToggle() const { return *toggle_; }
    QSlider& volumeSlider() const { return *slider_; }
    QLabel& percentLabel() const { return *percent_; }

    // The slider's steps over 0 to 1.
    static constexpr int sliderSteps = 1000;

  protected:
    void render(const SoundSectionModel& model) override;

  private:
    class FormSection* section_;
    QCheckBox* toggle_;
    QLabel* volumeTitle_;
    QLabel* percent_;
    QSlider* slider_;
};

}  // namespace dictova
