// The "Transcription Model" section: how dictations become text (a downloaded model on this
// machine, a cloud vendor, or the system speech recogniser) and, below the choice, the
// configuration of the stored mode. It raises the cloud privacy notice and the keyring
// explanation while the settings feature holds their flags.
//
// The speech-model list and the language-pack list are views of their own features; the
// section builds them through the hosts it is given, over stores scoped to those features.
#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include "ui/common/FlagAlert.h"
#include "ui/common/MenuPicker.h"
#include "ui/common/SegmentedPicker.h"
#include "ui/settings/sections/SettingsSectionView.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace dictova {

class HighlightOutline;

// The cloud vendor, its model and its API key.
struct CloudConfigModel {
    std::vector<MenuPicker::Option> vendors;
    std::optional<QString> vendor;
    // Only for a known vendor.
    bool showsModelPicker = false;
    std::vector<MenuPicker::Option> models;
    std::vector<QString> liveModels;
    std::optional<QString> model;
    // The stored key's mask; without one the entry row is shown.
    std::optional<QString> mask;
    bool canSave = false;
    // The vendor named in the keyring note; none for an unknown vendor.
    std::optional<QString> vendorName;
    bool shouldFlash = false;
    friend bool operator==(const CloudConfigModel&, const CloudConfigModel&) = default;
};

CloudConfigModel presentCloudConfig(const SettingsFeature::State& state);

struct ModelSectionModel {
    enum class Configuration { speechModels, cloud, system };
    // Segment titles are interface texts in English, looked up when drawn.
    std::vector<SegmentedPicker::Segment> segments;
    std::optional<QString> selection;
    Configuration configuration = Configuration::speechModels;
    bool shouldFlashModels = false;
    bool showsPrivacyNotice = false;
    bool showsKeychainExplanation = false;
    friend bool operator==(const ModelSectionModel&, const ModelSectionModel&) = default;
};

// `systemModeOffered`: the system speech recogniser is built in and has a language pack.
ModelSectionModel presentModelSection(const SettingsFeature::State& state, bool systemModeOffered);

// A view of another feature placed inside the section.
struct HostedView {
    QWidget* widget = nullptr;
    // Highlights the view's download prompt; may be empty.
    std::function<void(bool)> setShouldFlash = {};
};

struct ModelSectionHosts {
    std::function<HostedView(Store<ModelDownloadFeature>)> speechModels;
    std::function<HostedView(Store<SystemASRFeature>)> languagePacks;
};

class CloudTranscriptionConfigView : public SettingsSectionView<CloudConfigModel> {
  public:
    explicit CloudTranscriptionConfigView(Store<SettingsFeature> store, QWidget* parent = nullptr);

    MenuPicker& vendorPicker() const { return *vendor_; }
    MenuPicker& modelPicker() const { return *model_; }
    QWidget& apiKeyBox() const { return *keyBox_; }
    HighlightOutline& apiKeyOutline() const { return *outline_; }
    QLabel& maskText() const { return *mask_; }
    QToolButton& deleteKeyButton() const { return *delete_; }
    QLineEdit& keyField() const { return *field_; }
    QPushButton& saveButton() const { return *save_; }
    QLabel& keyringNote() const { return *note_; }
    bool isMaskRowShown() const;

  protected:
    void render(const CloudConfigModel& model) override;
    void showEvent(QShowEvent* event) override;

  private:
    void saveKey();

    QLabel* vendorTitle_;
    MenuPicker* vendor_;
    QWidget* modelRow_;
    QLabel* modelTitle_;
    MenuPicker* model_;
    QWidget* keyBox_;
    HighlightOutline* outline_;
    QLabel* keyTitle_;
    QWidget* maskRow_;
    QLabel* mask_;
    QToolButton* delete_;
    QWidget* entryRow_;
    QLineEdit* field_;
    QPushButton* save_;
    QLabel* note_;
};

class ModelSectionView : public SettingsSectionView<ModelSectionModel> {
  public:
    ModelSectionView(Store<SettingsFeature> store, bool systemModeOffered,
                     ModelSectionHosts hosts = {}, QWidget* parent = nullptr);

    SegmentedPicker& modePicker() const { return *mode_; }
    // The configuration shown below the mode picker.
    QWidget* configuration() const { return configuration_; }
    CloudTranscriptionConfigView* cloudConfiguration() const { return cloud_; }
    FlagAlert& privacyAlert() const { return *privacy_; }
    FlagAlert& keychainAlert() const { return *keychain_; }

  protected:
    void render(const ModelSectionModel& model) override;

  private:
    void showConfiguration(ModelSectionModel::Configuration configuration);

    ModelSectionHosts hosts_;
    class FormSection* section_;
    SegmentedPicker* mode_;
    QVBoxLayout* configurationHolder_;
    QWidget* configuration_ = nullptr;
    CloudTranscriptionConfigView* cloud_ = nullptr;
    std::function<void(bool)> setShouldFlash_;
    std::optional<ModelSectionModel::Configuration> shownConfiguration_;
    FlagAlert* privacy_;
    FlagAlert* keychain_;
};

}  // namespace dictova
