// The Transforms tab: the word removals and remappings every transcript passes through, and a
// scratchpad whose text is shown beside it with the current rules applied.
//
// While the scratchpad has the keyboard focus the dictation inserts its text without the word
// rules (the page reports the focus to the settings feature), so a user can dictate into it
// and read in the preview what the rules make of the transcript.
#pragma once

#include <QString>

#include <map>
#include <string>
#include <vector>

#include "core/records/DictovaSettings.h"
#include "core/rules/WordRules.h"
#include "features/settings/SettingsFeature.h"
#include "ui/common/Binding.h"
#include "ui/common/StorePage.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace dictova {

class RemappingRow;
class RemovalRow;
class SegmentedPicker;

enum class ModificationSection { removals, remappings };

// The scratchpad text after the rule steps of the dictation, in their order: the removals
// (when switched on), then the remappings.
std::string wordModificationPreview(const std::string& text, const DictovaSettings& settings);

struct WordRemappingsViewModel {
    QString scratchpadText;
    QString preview;  // "—" when the rules leave nothing
    bool wordRemovalsEnabled = false;
    std::vector<WordRemoval> removals;
    std::vector<WordRemapping> remappings;
    friend bool operator==(const WordRemappingsViewModel&,
                           const WordRemappingsViewModel&) = default;
};

WordRemappingsViewModel presentWordRemappings(const SettingsFeature::State& state);

class WordRemappingsView : public StorePage<SettingsFeature, WordRemappingsViewModel> {
  public:
    explicit WordRemappingsView(Store<SettingsFeature> store, QWidget* parent = nullptr);
    ~WordRemappingsView() override;

    ModificationSection activeSection() const { return activeSection_; }
    QLineEdit& scratchpad() const { return *scratchpad_; }
    QLabel& preview() const { return *preview_; }
    SegmentedPicker& sectionPicker() const { return *picker_; }
    QWidget& removalsBox() const { return *removalsBox_; }
    QWidget& remappingsBox() const { return *remappingsBox_; }
    QCheckBox& removalsEnabledBox() const { return *removalsEnabled_; }
    QPushButton& addRemovalButton() const { return *addRemoval_; }
    QPushButton& addRemappingButton() const { return *addRemapping_; }
    std::vector<RemovalRow*> removalRows() const;
    std::vector<RemappingRow*> remappingRows() const;

    // The binding a row of the rule with `id` writes through: it finds the rule by id when it
    // writes and drops the write when the rule is gone.
    Binding<WordRemoval> removalBinding(const Uuid& id) const;
    Binding<WordRemapping> remappingBinding(const Uuid& id) const;

  protected:
    void render(const WordRemappingsViewModel& model) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void showSection(ModificationSection section);
    void reportFocus(bool focused);
    void reportGone();

    ModificationSection activeSection_ = ModificationSection::removals;
    bool isScratchpadFocused_ = false;
    // Nothing to report until the page has been shown.
    bool goneReported_ = true;
    QLabel* title_;
    QLabel* subtitle_;
    QLabel* scratchpadCaption_;
    QLineEdit* scratchpad_;
    QLabel* previewCaption_;
    QLabel* preview_;
    SegmentedPicker* picker_;
    QWidget* removalsBox_;
    QLabel* removalsTitle_;
    QLabel* removalsSubtitle_;
    QCheckBox* removalsEnabled_;
    QLabel* removalsOn_;
    QLabel* removalsPattern_;
    QVBoxLayout* removalRowsLayout_;
    QPushButton* addRemoval_;
    QWidget* remappingsBox_;
    QLabel* remappingsTitle_;
    QLabel* remappingsSubtitle_;
    QLabel* remappingsOn_;
    QLabel* remappingsMatch_;
    QLabel* remappingsReplace_;
    QVBoxLayout* remappingRowsLayout_;
    QPushButton* addRemapping_;
    std::vector<std::pair<Uuid, RemovalRow*>> removalRows_;
    std::vector<std::pair<Uuid, RemappingRow*>> remappingRows_;
};

}  // namespace dictova
