// The "AI Enhance" section of the Settings page: the switch, the language-model provider, and
// by provider either a cloud model with the provider's API key, or the local models. A first
// key save raises the one-time keyring explanation.
//
// The on-device system language model is not offered on Linux; a stored choice of it keeps its
// footer and shows nothing else.
#pragma once

#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/settings/SettingsFeature.h"
#include "ui/common/Symbol.h"
#include "ui/settings/preferences/LocalLLMModelSectionView.h"
#include "ui/settings/sections/SettingsSectionView.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace dictova {

class FlagAlert;
class FormSection;
class LabelRow;
class MenuPicker;

// The provider row's icon for a stored provider string.
Symbol aiEnhanceProviderIcon(std::string_view provider);
// The English footer text for a stored provider string.
const char* aiEnhanceProviderDescription(std::string_view provider);

struct AIEnhanceSectionViewModel {
    enum class Rows { none, local, cloud };
    struct Choice {
        QString value;
        QString title;
        friend bool operator==(const Choice&, const Choice&) = default;
    };

    bool enabled = false;
    std::string provider;
    Symbol providerIcon = {};
    std::vector<Choice> providers;
    Rows rows = Rows::none;
    std::vector<Choice> models;
    QString modelSelection;
    std::optional<QString> apiKeyMask;
    QString apiKeyInput;
    bool showsSave = false;
    const char* footer = nullptr;  // English key; none while AI enhancement is off
    bool showKeychainExplanation = false;
    friend bool operator==(const AIEnhanceSectionViewModel& a, const AIEnhanceSectionViewModel& b) {
        return a.enabled == b.enabled && a.provider == b.provider &&
               a.providerIcon == b.providerIcon && a.providers == b.providers && a.rows == b.rows &&
               a.models == b.models && a.modelSelection == b.modelSelection &&
               a.apiKeyMask == b.apiKeyMask && a.apiKeyInput == b.apiKeyInput &&
               a.showsSave == b.showsSave &&
               std::string_view(a.footer ? a.footer : "") ==
                   std::string_view(b.footer ? b.footer : "") &&
               a.showKeychainExplanation == b.showKeychainExplanation;
    }
};

AIEnhanceSectionViewModel presentAIEnhanceSection(const SettingsFeature::State& state);

class AIEnhanceSectionView : public SettingsSectionView<AIEnhanceSectionViewModel> {
  public:
    explicit AIEnhanceSectionView(Store<SettingsFeature> store,
                                  LocalLLMModelSectionView::StorageViewFactory makeStorageView = {},
                                  QWidget* parent = nullptr);
    ~AIEnhanceSectionView() override;

    FormSection& section() const { return *section_; }
    QCheckBox& enableToggle() const { return *enable_; }
    LabelRow& providerRow() const { return *providerRow_; }
    MenuPicker& providerPicker() const { return *providerPicker_; }
    QWidget& modelRow() const { return *modelRow_; }
    MenuPicker& modelPicker() const { return *modelPicker_; }
    QWidget& apiKeyRow() const { return *apiKeyRow_; }
    QLabel& maskLabel() const { return *mask_; }
    QToolButton& deleteKeyButton() const { return *deleteKey_; }
    QLineEdit& apiKeyField() const { return *keyField_; }
    QPushButton& saveButton() const { return *save_; }
    QWidget& localRow() const { return *localRow_; }
    LocalLLMModelSectionView& localSection() const { return *local_; }
    FlagAlert& keychainAlert() const { return *keychainAlert_; }

  protected:
    void render(const AIEnhanceSectionViewModel& model) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void providerChanged(const std::string& provider);
    void saveKey();

    FormSection* section_;
    QCheckBox* enable_;
    LabelRow* providerRow_;
    QLabel* providerTitle_;
    MenuPicker* providerPicker_;
    QWidget* localRow_;
    LocalLLMModelSectionView* local_;
    QWidget* modelRow_;
    QLabel* modelTitle_;
    MenuPicker* modelPicker_;
    QWidget* apiKeyRow_;
    QLabel* keyTitle_;
    QLabel* mask_;
    QToolButton* deleteKey_;
    QLineEdit* keyField_;
    QPushButton* save_;
    FlagAlert* keychainAlert_;
    // The provider the shown provider row last saw; none while the row is hidden, so that its
    // first appearance is not taken for a change.
    std::optional<std::string> watchedProvider_;
};

}  // namespace dictova
