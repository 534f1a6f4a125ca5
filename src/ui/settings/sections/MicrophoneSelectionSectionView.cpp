/*
 * Lets the user pin one input device or follow the system default, and warns when the pinned
 * device is absent. presentMicrophoneSection derives the device options, the selection and the
 * warning from the state; render then adds the system default's row on top and fills the widgets.
 * A choice goes back as a settings binding, and the refresh button sends an action that asks for
 * the device list again.
 */
#include "ui/settings/sections/MicrophoneSelectionSectionView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

#include "ui/common/ElidingMenuPicker.h"
#include "ui/common/FormSection.h"
#include "ui/common/LabelRow.h"
#include "ui/common/Localization.h"
#include "ui/common/Owned.h"
#include "ui/common/SymbolIcons.h"
#include "ui/common/ViewKitStyle.h"

namespace dictova {

namespace {

// Device ids carry a prefix so that no id can be mistaken for the system default.
constexpr const char* systemDefaultValue = "default";
constexpr const char* devicePrefix = "device:";

// "usb1" becomes "device:usb1"; the picker's handler strips the same prefix again.
QString deviceValue(const std::string& id) {
    return QString::fromLatin1(devicePrefix) + QString::fromStdString(id);
}

}  // namespace

QString systemDefaultLabel(const std::optional<std::string>& defaultName) {
    // The device's name is shown as it is.
    if (!defaultName || defaultName->empty()) {
        // An empty name is treated like a missing one, which avoids a title with empty
        // parentheses.
        return localized("System Default");
    }
    return localized("System Default (%1)").arg(QString::fromStdString(*defaultName));
}

MicrophoneSectionModel presentMicrophoneSection(const SettingsFeature::State& state) {
    const std::optional<std::string> pinned = state.dictovaSettings.get().selectedMicrophoneID;
    MicrophoneSectionModel model;
    model.defaultDeviceName = state.defaultInputDeviceName;
    QStringList ids;
    for (const AudioInputDevice& device : state.availableInputDevices) {
        model.devices.push_back({deviceValue(device.id), QString::fromStdString(device.name)});
        ids << QString::fromStdString(device.id);
    }
    // Built from ids alone, so a device that is merely renamed leaves it unchanged; render still
    // passes on the new title.
    model.identity = ids.join('|');
    // A pinned device that is not connected keeps its value here although no option carries it, so
    // the setting is not silently replaced by the default.
    model.selection = pinned ? deviceValue(*pinned) : QString::fromLatin1(systemDefaultValue);
    // The check for a pin comes first, as the lambda dereferences it. With a pin and an empty
    // device list none_of is true, so the warning shows; without a pin it never does.
    model.showsWarning =
        pinned &&
        std::none_of(state.availableInputDevices.begin(), state.availableInputDevices.end(),
                     [&](const AudioInputDevice& device) { return device.id == *pinned; });
    return model;
}

MicrophoneSelectionSectionView::MicrophoneSelectionSectionView(Store<SettingsFeature> store,
                                                               QWidget* parent)
    : SettingsSectionView(std::move(store), presentMicrophoneSection, parent) {
    section_ = addFormSection();

    auto* content = makeOwned<QWidget>();
    auto* contentLayout = makeOwned<QVBoxLayout>(content);
    contentLayout->setContentsMargins(0, 0, 0, 6);
    contentLayout->setSpacing(2);
    auto* rowLine = makeOwned<QHBoxLayout>();
    picker_ = makeOwned<ElidingMenuPicker>();
    picker_->onChoose = [this](const QString& value) {
        // Stays empty for the system default's row, and storing the empty value removes the pin.
        std::optional<std::string> id;
        if (value.startsWith(QLatin1String(devicePrefix))) {
            id = value.mid(static_cast<qsizetype>(std::strlen(devicePrefix))).toStdString();
        }
        send(bindSetting("selectedMicrophoneID", &DictovaSettings::selectedMicrophoneID, id));
    };
    row_ = makeOwned<LabelRow>("mic.circle"_symbol, QString(), picker_, content);
    rowLine->addWidget(row_, 1);
    refresh_ = makeOwned<QToolButton>(content);
    refresh_->setAutoRaise(true);
    refresh_->setIcon(SymbolIcons::icon("arrow.clockwise"_symbol));
    connect(refresh_, &QToolButton::clicked, this,
            [this] { send(SettingsFeature::LoadAvailableInputDevices{}); });
    rowLine->addWidget(refresh_);
    contentLayout->addLayout(rowLine);
    warning_ = makeOwned<QLabel>(content);
    ViewKitStyle::makeCaption(warning_);
    contentLayout->addWidget(warning_);
    section_->addRow(content);
    // Called once every widget exists, because render writes to all of them without checking.
    start();
}

void MicrophoneSelectionSectionView::render(const MicrophoneSectionModel& model) {
    section_->setTitle(localized("Microphone Selection"));
    section_->setFooter(localized(
        "Override the system default microphone with a specific input device. This setting "
        "will persist across sessions."));
    row_->setTitle(localized("Input Device"));
    refresh_->setToolTip(localized("Refresh available input devices"));
    // Both sides are empty at first, so a first render without devices skips the clearing. The
    // options are set below in either case.
    if (identity_ != model.identity) {
        // A new list of devices: the menu is built afresh.
        identity_ = model.identity;
        picker_->setOptions({});
    }
    // The system default's title is made here, so that it follows the interface language.
    std::vector<MenuPicker::Option> options{
        {QString::fromLatin1(systemDefaultValue), systemDefaultLabel(model.defaultDeviceName)}};
    // The default's row is already in the list, so the devices follow it in the order of the
    // state.
    options.insert(options.end(), model.devices.begin(), model.devices.end());
    picker_->setOptions(options);
    picker_->setSelection(model.selection);
    warning_->setText(localized("Selected device not connected. System default will be used."));
    warning_->setVisible(model.showsWarning);
}

}  // namespace dictova
