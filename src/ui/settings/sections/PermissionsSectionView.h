// The "Permissions" section: whether the program may record (the sound server's microphone)
// and listen and type (X input events, synthetic keys, the accessibility bus), with a "Grant"
// button for each missing one, and a notice leading to the input-monitoring settings while
// the key monitor reports it missing. The buttons only ask; the statuses come back through
// the application's permission checks.
#pragma once

#include "core/records/PermissionStatus.h"
#include "ui/common/Symbol.h"
#include "ui/settings/sections/SettingsSectionView.h"

class QLabel;
class QLayout;
class QPushButton;

namespace dictova {

class Card;
class ElidingLabel;

// The three statuses the settings page is given by the application.
struct SettingsPermissions {
    PermissionStatus microphone = PermissionStatus::notDetermined;
    PermissionStatus accessibility = PermissionStatus::notDetermined;
    PermissionStatus inputMonitoring = PermissionStatus::notDetermined;
    bool allGranted() const {
        return microphone == PermissionStatus::granted &&
               accessibility == PermissionStatus::granted &&
               inputMonitoring == PermissionStatus::granted;
    }
    friend bool operator==(const SettingsPermissions&, const SettingsPermissions&) = default;
};

// The "Accessibility" card stands for both hotkey permissions.
PermissionStatus combinedHotkeyPermission(PermissionStatus accessibility,
                                          PermissionStatus inputMonitoring);

struct PermissionsSectionModel {
    bool microphoneGranted = false;
    bool accessibilityGranted = false;
    bool showsInputMonitoringNotice = false;
    friend bool operator==(const PermissionsSectionModel&,
                           const PermissionsSectionModel&) = default;
};

PermissionsSectionModel presentPermissionsSection(const SettingsFeature::State& state,
                                                  const SettingsPermissions& permissions);

class PermissionsSectionView : public SettingsSectionView<PermissionsSectionModel> {
  public:
    PermissionsSectionView(Store<SettingsFeature> store, SettingsPermissions permissions,
                           QWidget* parent = nullptr);

    // A permission card: its "Grant" button, or its check mark once granted.
    struct CardParts {
        Card* card = nullptr;
        const char* englishTitle = nullptr;  // looked up in the interface language on render
        ElidingLabel* title = nullptr;       // one line, ending in "…" when the card is narrow
        QLabel* explanation = nullptr;
        QPushButton* grant = nullptr;
        QLabel* granted = nullptr;
        QLayout* titleLine = nullptr;  // the symbol, the title and the button or mark
    };
    const CardParts& microphoneCard() const { return microphone_; }
    const CardParts& accessibilityCard() const { return accessibility_; }
    QWidget& inputMonitoringNotice() const { return *notice_; }
    QPushButton& openInputMonitoringButton() const { return *openSettings_; }

  protected:
    void render(const PermissionsSectionModel& model) override;

  private:
    CardParts makeCard(QWidget* parent, Symbol symbol, const char* title);

    class FormSection* section_;
    CardParts microphone_;
    CardParts accessibility_;
    QWidget* notice_;
    QLabel* noticeText_;
    QPushButton* openSettings_;
};

}  // namespace dictova
