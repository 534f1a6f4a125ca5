// The Style tab: the per-category formatting of AI enhancement. Each kind of application
// (messaging, email, ...) uses its built-in format text or a custom one written here; the tab
// also shows which of the category's applications are installed.
//
// The custom texts are written straight into the shared settings under their lock: no action
// is sent and the application is not told to re-apply its mode.
#pragma once

#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "arch/Subscription.h"
#include "core/catalog/AppCategory.h"
#include "features/settings/SettingsFeature.h"
#include "ui/common/Symbol.h"
#include "ui/settings/sections/SettingsSectionView.h"
#include "ui/style/ResolvedApp.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace dictova {

namespace desktop {
class ApplicationIndex;
}

class FlowLayout;
class FormSection;
class SegmentedPicker;
class StyleCategoryRow;

// Whether the category has a custom text that is not blank.
bool isCustomPrompt(const DictovaSettings& settings, AppCategory category);
// The three writes of the tab, each under the settings lock.
void setCustomPrompt(const Shared<DictovaSettings>& settings, AppCategory category);
void removeCustomPrompt(const Shared<DictovaSettings>& settings, AppCategory category);
void updateCustomPrompt(const Shared<DictovaSettings>& settings, AppCategory category,
                        const std::string& text);

struct StyleTabViewModel {
    struct CategoryRow {
        AppCategory category;
        const char* title;
        Symbol symbol;
        bool isSelected;
        bool isCustom;
        std::vector<ResolvedApp> icons;  // at most five
        friend bool operator==(const CategoryRow& a, const CategoryRow& b) {
            return a.category == b.category && a.symbol == b.symbol &&
                   a.isSelected == b.isSelected && a.isCustom == b.isCustom && a.icons == b.icons;
        }
    };

    bool showsBanner = false;
    std::vector<CategoryRow> rows;
    AppCategory selected = AppCategory::messaging;
    bool isCustom = false;
    QString preview;              // the built-in text, or the note that there is none
    bool previewIsFixed = false;  // the note, looked up as an interface text
    QString editorText;
    std::vector<ResolvedApp> apps;
    friend bool operator==(const StyleTabViewModel&, const StyleTabViewModel&) = default;
};

StyleTabViewModel presentStyleTab(const SettingsFeature::State& state, AppCategory selected,
                                  const desktop::ApplicationIndex& index);

class StyleTabView : public SettingsSectionView<StyleTabViewModel> {
  public:
    StyleTabView(Store<SettingsFeature> store, const desktop::ApplicationIndex& index,
                 QWidget* parent = nullptr);
    ~StyleTabView() override;

    AppCategory selectedCategory() const { return selected_; }
    void selectCategory(AppCategory category);

    QWidget& banner() const;
    const std::vector<StyleCategoryRow*>& categoryRows() const { return rows_; }
    SegmentedPicker& modePicker() const { return *mode_; }
    QLabel& preview() const { return *preview_; }
    QPlainTextEdit& editor() const { return *editor_; }
    QWidget& editorBox() const { return *editorBox_; }
    QPushButton& resetButton() const { return *reset_; }
    QLabel& noAppsLabel() const { return *noApps_; }
    // The chips of the "Supported Apps" section, in order.
    std::vector<QWidget*> appChips() const { return chips_; }

  protected:
    void render(const StyleTabViewModel& model) override;

  private:
    const desktop::ApplicationIndex& index_;
    AppCategory selected_ = AppCategory::messaging;
    Subscription indexSubscription_;
    FormSection* bannerSection_;
    QLabel* bannerText_;
    FormSection* introSection_;
    QLabel* intro_;
    QLabel* browserNote_;
    FormSection* categoriesSection_;
    std::vector<StyleCategoryRow*> rows_;
    FormSection* promptSection_;
    QLabel* modeTitle_;
    SegmentedPicker* mode_;
    QLabel* preview_;
    QWidget* editorBox_;
    QPlainTextEdit* editor_;
    QLabel* savedNote_;
    QPushButton* reset_;
    FormSection* appsSection_;
    QLabel* noApps_;
    QWidget* chipsBox_;
    FlowLayout* chipsLayout_;
    std::vector<QWidget*> chips_;
};

}  // namespace dictova
