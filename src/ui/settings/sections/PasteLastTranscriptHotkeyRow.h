// The row that assigns, replaces or clears the shortcut pasting the newest transcript. The
// History section places it at the end of its content while history is being saved.
#pragma once

#include "ui/settings/sections/HotKeyView.h"
#include "ui/settings/sections/SettingsSectionView.h"

class QLabel;
class QToolButton;

namespace dictova {

class ClickArea;

struct PasteLastRowModel {
    HotKeyCaps caps;
    bool showsNotSet = false;
    // Exactly one of these, or neither.
    bool showsHint = false;
    bool showsClearButton = false;
    friend bool operator==(const PasteLastRowModel&, const PasteLastRowModel&) = default;
};

PasteLastRowModel presentPasteLastRow(const SettingsFeature::State& state);

class PasteLastTranscriptHotkeyRow : public SettingsSectionView<PasteLastRowModel> {
  public:
    explicit PasteLastTranscriptHotkeyRow(Store<SettingsFeature> store, QWidget* parent = nullptr);

    ClickArea& keyCapArea() const { return *area_; }
    HotKeyView& keyCaps() const { return *keyCaps_; }
    QLabel& notSet() const { return *notSet_; }
    QLabel& hint() const { return *hint_; }
    QToolButton& clearButton() const { return *clear_; }

  protected:
    void render(const PasteLastRowModel& model) override;

  private:
    QLabel* title_;
    QLabel* caption_;
    ClickArea* area_;
    HotKeyView* keyCaps_;
    QLabel* notSet_;
    QLabel* hint_;
    QToolButton* clear_;
};

}  // namespace dictova
