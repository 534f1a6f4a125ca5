// The "Hot Key" section: the dictation hotkey as key caps that start a recording when
// clicked, the side of each modifier of a modifier-only hotkey, and the timing option that
// suits the kind of hotkey (double-tap only for a key, the minimum hold time for modifiers).
#pragma once

#include <string>
#include <vector>

#include "ui/settings/sections/HotKeyView.h"
#include "ui/settings/sections/SettingsSectionView.h"

class QCheckBox;
class QLabel;
class QSlider;
class QVBoxLayout;

namespace dictova {

class ClickArea;
class LabelRow;
class ModifierSideControls;

struct HotKeySectionModel {
    struct SideRow {
        Modifier::Kind kind = Modifier::Kind::command;
        Modifier::Side selected = Modifier::Side::either;
        friend bool operator==(const SideRow&, const SideRow&) = default;
    };
    HotKeyCaps caps;
    // Shown only for a stored modifier-only hotkey while no recording runs.
    bool showsSideControls = false;
    std::vector<SideRow> sideRows;
    // Follow the stored hotkey, also while a recording runs.
    bool showsDoubleTapToggle = false;
    bool useDoubleTapOnly = false;
    bool showsMinimumKeyTime = false;
    double minimumKeyTime = 0;
    friend bool operator==(const HotKeySectionModel&, const HotKeySectionModel&) = default;
};

HotKeySectionModel presentHotKeySection(const SettingsFeature::State& state);

// "Ignore below 0.2s" for the minimum key time.
QString minimumKeyTimeLabel(double seconds);
// The slider position (tenths of a second, 0 to 20) of a stored minimum key time; a value
// that is not a number stands at 0 rather than reaching an integer conversion.
int minimumKeyTimeStep(double seconds);

class HotKeySectionView : public SettingsSectionView<HotKeySectionModel> {
  public:
    explicit HotKeySectionView(Store<SettingsFeature> store, QWidget* parent = nullptr);

    ClickArea& recorder() const { return *recorder_; }
    HotKeyView& keyCaps() const { return *keyCaps_; }
    ModifierSideControls& sideControls() const { return *sideControls_; }
    QCheckBox& doubleTapToggle() const { return *doubleTap_; }
    QSlider& minimumKeyTimeSlider() const { return *slider_; }
    QLabel& minimumKeyTimeText() const { return *sliderLabel_; }

  protected:
    void render(const HotKeySectionModel& model) override;

  private:
    class FormSection* section_;
    ClickArea* recorder_;
    HotKeyView* keyCaps_;
    ModifierSideControls* sideControls_;
    LabelRow* doubleTapRow_;
    QCheckBox* doubleTap_;
    LabelRow* sliderRow_;
    QSlider* slider_;
    QLabel* sliderLabel_;
};

// One segmented Either / Left / Right picker per modifier kind of the hotkey (fn has none).
class ModifierSideControls : public QWidget {
  public:
    explicit ModifierSideControls(QWidget* parent = nullptr);

    void setRows(const std::vector<HotKeySectionModel::SideRow>& rows);
    std::function<void(Modifier::Kind, Modifier::Side)> onSelect;

    // The pickers, in kind order.
    std::vector<class SegmentedPicker*> pickers() const { return pickers_; }
    std::vector<QLabel*> captions() const { return captions_; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void retranslate();

    QVBoxLayout* layout_;
    std::vector<HotKeySectionModel::SideRow> rows_;
    std::vector<SegmentedPicker*> pickers_;
    std::vector<QLabel*> captions_;
};

}  // namespace dictova
