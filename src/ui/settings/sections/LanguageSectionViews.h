// The two language choices of the settings page: the language of the program's own texts
// (a section of its own, first on the page) and the output language of dictations (a single
// row, shown only for the transcription modes and models that take one).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/common/MenuPicker.h"
#include "ui/settings/sections/SettingsSectionView.h"

namespace dictova {

class LabelRow;

struct LanguagePickerModel {
    std::vector<MenuPicker::Option> options;
    // A value that names no option shows no selection.
    std::optional<QString> selection;
    friend bool operator==(const LanguagePickerModel&, const LanguagePickerModel&) = default;
};

LanguagePickerModel presentInterfaceLanguage(const SettingsFeature::State& state);
LanguagePickerModel presentOutputLanguage(const SettingsFeature::State& state);

// The picker value of an output-language row: its code, or the automatic row's own value.
QString outputLanguageValue(const std::optional<std::string>& code);
// The code a picked value stores: none for the automatic row.
std::optional<std::string> outputLanguageCode(const QString& value);

class InterfaceLanguageSectionView : public SettingsSectionView<LanguagePickerModel> {
  public:
    explicit InterfaceLanguageSectionView(Store<SettingsFeature> store, QWidget* parent = nullptr);
    MenuPicker& picker() const { return *picker_; }

  protected:
    void render(const LanguagePickerModel& model) override;

  private:
    class FormSection* section_;
    LabelRow* row_;
    MenuPicker* picker_;
};

class LanguageSectionView : public SettingsSectionView<LanguagePickerModel> {
  public:
    explicit LanguageSectionView(Store<SettingsFeature> store, QWidget* parent = nullptr);
    MenuPicker& picker() const { return *picker_; }

  protected:
    void render(const LanguagePickerModel& model) override;

  private:
    LabelRow* row_;
    MenuPicker* picker_;
};

}  // namespace dictova
