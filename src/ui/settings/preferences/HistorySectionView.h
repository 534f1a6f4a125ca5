// The "History" section of the Settings page: whether transcripts and recordings are kept, how
// many, and, while they are kept, the paste-last-transcript shortcut row. Switching history off
// deletes what was kept (the settings feature does it) and the footer says so.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "features/settings/SettingsFeature.h"
#include "ui/settings/sections/SettingsSectionView.h"

class QCheckBox;
class QLabel;

namespace dictova {

class FormSection;
class MenuPicker;

struct HistorySectionViewModel {
    bool saveTranscriptionHistory = true;
    // The picker's value: "0" for no limit, else the stored number (which may be one the menu
    // does not offer, and then nothing is selected).
    QString limitSelection;
    bool showsLimitCaption = false;
    bool showsFooter = false;
    friend bool operator==(const HistorySectionViewModel&,
                           const HistorySectionViewModel&) = default;
};

HistorySectionViewModel presentHistorySection(const SettingsFeature::State& state);

// The limits the picker offers, 0 meaning none.
inline constexpr int historyLimitChoices[] = {0, 50, 100, 200, 500, 1000};

// The stored limit for a picker value: none for 0, else the number.
std::optional<std::int64_t> historyLimitForChoice(std::int64_t choice);

class HistorySectionView : public SettingsSectionView<HistorySectionViewModel> {
  public:
    // Builds the paste-last-transcript shortcut row over the same store; the section shows it
    // only while history is saved.
    using PasteLastRowFactory = std::function<std::unique_ptr<QWidget>(Store<SettingsFeature>)>;

    explicit HistorySectionView(Store<SettingsFeature> store,
                                const PasteLastRowFactory& makePasteLastRow = {},
                                QWidget* parent = nullptr);

    FormSection& section() const { return *section_; }
    QCheckBox& saveToggle() const { return *saveToggle_; }
    MenuPicker& limitPicker() const { return *limitPicker_; }
    QLabel& limitCaption() const { return *limitCaption_; }
    // Holds the limit row, its caption and the paste-last row.
    QWidget& savedItems() const { return *savedItems_; }

  protected:
    void render(const HistorySectionViewModel& model) override;

  private:
    FormSection* section_;
    QCheckBox* saveToggle_;
    QLabel* saveCaption_;
    QWidget* savedItems_;
    QLabel* limitTitle_;
    MenuPicker* limitPicker_;
    QLabel* limitCaption_;
};

}  // namespace dictova
