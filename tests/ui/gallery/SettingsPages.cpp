// The settings page in its three transcription modes, the hotkey capture and the permissions
// section with a permission missing.
#include <QVBoxLayout>

#include <atomic>
#include <string>

#include "arch/Shared.h"
#include "support/TestHome.h"
#include "ui/common/Owned.h"
#include "ui/gallery/Gallery.h"
#include "ui/gallery/SettingsGalleryState.h"
#include "ui/settings/page/SettingsView.h"
#include "ui/settings/sections/HotKeySectionView.h"
#include "ui/settings/sections/PasteLastTranscriptHotkeyRow.h"
#include "ui/settings/sections/SettingsHost.h"

namespace dictova {

namespace gallery {

SettingsFeature::State settingsState(const std::string& page, DictovaSettings settings,
                                     bool capturingHotkey, bool capturingPasteLast) {
    SettingsFeature::State state;
    if (!settings.selectedMicrophoneID) {
        settings.selectedMicrophoneID = "alsa_input.usb-headset";
    }
    const std::string prefix = "gallery." + page + ".";
    state.dictovaSettings = Shared<DictovaSettings>::inMemory(prefix + "settings", settings);
    state.isSettingHotKey = Shared<bool>::inMemory(prefix + "isSettingHotKey", capturingHotkey);
    state.isSettingPasteLastTranscriptHotkey =
        Shared<bool>::inMemory(prefix + "isSettingPasteLast", capturingPasteLast);
    state.hotkeyPermissionState = Shared<HotkeyPermissionState>::inMemory(
        prefix + "hotkeyPermissionState",
        {PermissionStatus::granted, PermissionStatus::granted, {}});
    state.languages = {{std::nullopt, "Auto-detect"}, {"en", "English"}, {"zh", "中文"}};
    // Sound-server names as long as they come: a headset's and a pipe source's.
    state.availableInputDevices = {
        {"alsa_input.usb-headset",
         "Jabra Evolve2 85 Wireless Headset (USB Receiver) Analog Mono Microphone"},
        {"alsa_input.pci-analog", "Built-in Audio Analog Stereo"}};
    state.defaultInputDeviceName =
        "Unix FIFO source /run/user/1000/dictova-gallery/microphone.fifo";
    return state;
}

Store<SettingsFeature> settingsStore(SettingsFeature::State state) {
    auto host = gallery::fixtureStore<testing::SettingsHostFeature>(
        testing::SettingsHostFeature::State{std::move(state), {}, {}});
    return host.scope(scope<testing::SettingsHostFeature, SettingsFeature,
                            testing::SettingsHostFeature::Settings>(
        &testing::SettingsHostFeature::State::settings));
}

}  // namespace gallery

namespace {

using gallery::padded;
using gallery::settingsState;
using gallery::settingsStore;

// The gallery never reads or writes the settings of the person running it.
const testing::TestHome galleryHome;

using testing::SettingsHostFeature;
using Status = PermissionStatus;

constexpr SettingsPermissions allGranted{Status::granted, Status::granted, Status::granted};

}  // namespace

DICTOVA_GALLERY_PAGE(Settings_Local, QSize(480, 900)) {
    return std::make_unique<SettingsView>(
        settingsStore(settingsState("Settings_Local", DictovaSettings{})), allGranted, true);
}

DICTOVA_GALLERY_PAGE(Settings_Cloud, QSize(480, 1000)) {
    DictovaSettings settings;
    settings.transcriptionMode = "cloud";
    settings.cloudTranscriptionVendor = "mistral";
    settings.cloudTranscriptionModel = "voxtral-mini-transcribe-realtime-2602";
    settings.hasSeenCloudPrivacyNotice = true;
    auto state = settingsState("Settings_Cloud", settings);
    state.cloudApiKeyMask = "sk••••4f";
    return std::make_unique<SettingsView>(settingsStore(std::move(state)), allGranted, true);
}

DICTOVA_GALLERY_PAGE(Settings_CloudKeyEntry, QSize(480, 0)) {
    DictovaSettings settings;
    settings.transcriptionMode = "cloud";
    settings.cloudTranscriptionVendor = "groq";
    settings.cloudTranscriptionModel = "whisper-large-v3-turbo";
    settings.hasSeenCloudPrivacyNotice = true;
    auto state = settingsState("Settings_CloudKeyEntry", settings);
    state.shouldFlashCloudSection = true;
    return padded(makeOwned<ModelSectionView>(settingsStore(std::move(state)), false));
}

DICTOVA_GALLERY_PAGE(Settings_System, QSize(480, 900)) {
    DictovaSettings settings;
    settings.transcriptionMode = "system";
    return std::make_unique<SettingsView>(settingsStore(settingsState("Settings_System", settings)),
                                          allGranted, true);
}

DICTOVA_GALLERY_PAGE(Settings_HotkeyCapture, QSize(480, 0)) {
    auto state = settingsState("Settings_HotkeyCapture", DictovaSettings{}, true);
    state.currentModifiers = {Modifier::command, Modifier::shift};
    auto* column = makeOwned<QWidget>();
    auto* layout = makeOwned<QVBoxLayout>(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    const auto store = settingsStore(std::move(state));
    layout->addWidget(makeOwned<HotKeySectionView>(store, column));
    DictovaSettings keyHotkey;
    keyHotkey.hotkey = {Key::space, {Modifier::control, Modifier::option}};
    layout->addWidget(makeOwned<HotKeySectionView>(
        settingsStore(settingsState("Settings_HotkeyCapture.key", keyHotkey)), column));
    return padded(column);
}

DICTOVA_GALLERY_PAGE(Settings_HotkeyIdle, QSize(480, 0)) {
    DictovaSettings settings;
    settings.hotkey = {std::nullopt,
                       {{Modifier::Kind::option, Modifier::Side::right},
                        Modifier::fn,
                        {Modifier::Kind::shift, Modifier::Side::left}}};
    auto* column = makeOwned<QWidget>();
    auto* layout = makeOwned<QVBoxLayout>(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    layout->addWidget(makeOwned<HotKeySectionView>(
        settingsStore(settingsState("Settings_HotkeyIdle", settings)), column));
    layout->addWidget(makeOwned<PasteLastTranscriptHotkeyRow>(
        settingsStore(settingsState("Settings_HotkeyIdle.paste", DictovaSettings{})), column));
    DictovaSettings unset;
    unset.pasteLastTranscriptHotkey = std::nullopt;
    layout->addWidget(makeOwned<PasteLastTranscriptHotkeyRow>(
        settingsStore(settingsState("Settings_HotkeyIdle.unset", unset)), column));
    auto recording = settingsState("Settings_HotkeyIdle.recording", DictovaSettings{}, false, true);
    recording.currentPasteLastModifiers = {Modifier::control};
    layout->addWidget(
        makeOwned<PasteLastTranscriptHotkeyRow>(settingsStore(std::move(recording)), column));
    return padded(column);
}

DICTOVA_GALLERY_PAGE(Settings_PermissionsMissing, QSize(480, 700)) {
    auto state = settingsState("Settings_PermissionsMissing", DictovaSettings{});
    state.hotkeyPermissionState = Shared<HotkeyPermissionState>::inMemory(
        "gallery.Settings_PermissionsMissing.missing", {Status::granted, Status::denied, {}});
    return std::make_unique<SettingsView>(
        settingsStore(std::move(state)),
        SettingsPermissions{Status::granted, Status::granted, Status::denied}, true);
}

}  // namespace dictova
