// The Settings, Style, Transforms and About tabs: the plain settings, the hotkey capture, the
// transcription mode and vendor, the API keys, the local language models, and the lists of
// output languages and microphones. Two children run ahead of the settings reducer: the speech
// models and the system speech language packs.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "arch/Dependencies.h"
#include "arch/Describe.h"
#include "arch/Effect.h"
#include "arch/Shared.h"
#include "core/audio/AudioInputDevice.h"
#include "core/catalog/LocalLLMModelInfo.h"
#include "core/hotkey/HotKey.h"
#include "core/records/DictovaSettings.h"
#include "core/records/HotkeyPermissionState.h"
#include "core/records/Language.h"
#include "core/records/RecordingAudioBehavior.h"
#include "core/records/TranscriptionHistory.h"
#include "core/values/Uuid.h"
#include "features/settings/model_download/ModelDownloadFeature.h"
#include "features/settings/system_asr/SystemASRFeature.h"
#include "features/shared/SharedKeys.h"

namespace dictova {

// Holds the state, actions and reducer entry points behind the settings screens. A view or effect
// sends one `Action`, and `reduce` changes `State` in place and returns an `Effect` whose later
// results come back as further actions, such as the loaded, progress and failed ones. A `Binding`
// is applied before the other steps, so the settings reducer already sees the new value. `State`
// mixes `Shared` values, obtained from functions outside this struct, with plain fields of its
// own. The hand-written `fields()` lists and stream operators decide what descriptions may show,
// so key text must be marked secret there.
struct SettingsFeature {
    // A key save held back while the keyring explanation is shown. The key never prints.
    class PendingKeychainAction {
      public:
        // Tells which of the two keys is waiting. Printing tests only for `saveCloud` and gives
        // any other kind the name `saveAIEnhance`, so a third kind needs its own branch there.
        enum class Kind { saveCloud, saveAIEnhance };

        // The two factories are the only public way to build one from a key, so kind and key are
        // set together. The braced return needs the private constructor to stay non-explicit.
        static PendingKeychainAction saveCloud(std::string key) {
            return {Kind::saveCloud, std::move(key)};
        }
        static PendingKeychainAction saveAIEnhance(std::string key) {
            return {Kind::saveAIEnhance, std::move(key)};
        }

        Kind kind() const { return kind_; }
        // Returns a reference into this object. Copy the key before clearing or replacing the
        // optional in the state that holds the action, or the reference dangles.
        const std::string& key() const { return key_; }

        // Compares the key text too, so two held saves of the same kind with different keys are
        // unequal although they print alike.
        bool operator==(const PendingKeychainAction&) const = default;
        // Prints the kind and a fixed marker, for example `saveCloud(<secret>)`. It never reads
        // `key_`, so a changed format must keep to `kind_` alone.
        friend std::ostream& operator<<(std::ostream& out, const PendingKeychainAction& action) {
            return out << (action.kind_ == Kind::saveCloud ? "saveCloud" : "saveAIEnhance")
                       << "(<secret>)";
        }

      private:
        PendingKeychainAction(Kind kind, std::string key) : kind_(kind), key_(std::move(key)) {}
        Kind kind_;
        std::string key_;
    };

    struct State {
        // The `dictova::` prefix is required here and on the other shared fields. Inside the
        // struct the bare name finds the member, which hides the function of the same name, so the
        // initializer would refer to itself.
        Shared<DictovaSettings> dictovaSettings = dictova::dictovaSettings();
        Shared<bool> isSettingHotKey = dictova::isSettingHotKey();
        Shared<bool> isSettingPasteLastTranscriptHotkey =
            dictova::isSettingPasteLastTranscriptHotkey();
        Shared<bool> isRemappingScratchpadFocused = dictova::isRemappingScratchpadFocused();
        Shared<TranscriptionHistory> transcriptionHistory = dictova::transcriptionHistory();
        Shared<HotkeyPermissionState> hotkeyPermissionState = dictova::hotkeyPermissionState();
        // Unique by id(): a code, or "auto" for the row without one.
        std::vector<Language> languages;
        Modifiers currentModifiers;
        Modifiers currentPasteLastModifiers;
        // Text typed by the user, marked private in `fields()`. A binding for it should pass
        // `FieldPrivacy::privateValue` as well, since `state()` falls back to plain.
        std::string remappingScratchpadText;
        std::vector<AudioInputDevice> availableInputDevices;
        std::optional<std::string> defaultInputDeviceName;
        ModelDownloadFeature::State modelDownload;
        bool shouldFlashModelSection = false;
        SystemASRFeature::State systemASR;
        // Described as a plain field, unlike the input below it, so a full key must not be stored
        // here. An absent mask is distinct from an empty one.
        std::optional<std::string> aiEnhanceApiKeyMask;
        std::string aiEnhanceApiKeyInput;
        std::vector<LocalLLMModelInfo> localLLMModels;
        bool isDownloadingLocalLLM = false;
        // The type does not tie this to `isDownloadingLocalLLM` or to the progress. Code that
        // starts, ends or cancels a download has to keep the three in step.
        std::optional<std::string> downloadingLocalLLMModelId;
        double localLLMDownloadProgress = 0;
        std::optional<std::string> cloudApiKeyMask;
        std::string cloudApiKeyInput;
        bool showCloudPrivacyNotice = false;
        bool shouldFlashCloudSection = false;
        Shared<bool> isCloudApiKeySet = dictova::isCloudApiKeySet();
        bool showKeychainExplanation = false;
        // Holds one save at a time: assigning a second replaces the first, and that key is gone.
        // Use it together with `showKeychainExplanation`, as nothing in the type links the two.
        std::optional<PendingKeychainAction> pendingKeychainAction;

        // Compares members in declaration order, including the secret ones. A new member whose
        // type has no equality makes this operator deleted, and the error shows up where states
        // are compared.
        bool operator==(const State&) const = default;

        // Names each member by hand for descriptions. The compiler does not notice a member left
        // out or a name string that no longer matches, so change this list with the struct. A new
        // field is plain unless a privacy is given, so typed keys and user text need theirs
        // stated.
        static constexpr auto fields() {
            return std::tuple{
                field("dictovaSettings", &State::dictovaSettings),
                field("isSettingHotKey", &State::isSettingHotKey),
                field("isSettingPasteLastTranscriptHotkey",
                      &State::isSettingPasteLastTranscriptHotkey),
                field("isRemappingScratchpadFocused", &State::isRemappingScratchpadFocused),
                field("transcriptionHistory", &State::transcriptionHistory),
                field("hotkeyPermissionState", &State::hotkeyPermissionState),
                field("languages", &State::languages),
                field("currentModifiers", &State::currentModifiers),
                field("currentPasteLastModifiers", &State::currentPasteLastModifiers),
                field("remappingScratchpadText", &State::remappingScratchpadText,
                      FieldPrivacy::privateValue),
                field("availableInputDevices", &State::availableInputDevices),
                field("defaultInputDeviceName", &State::defaultInputDeviceName),
                field("modelDownload", &State::modelDownload),
                field("shouldFlashModelSection", &State::shouldFlashModelSection),
                field("systemASR", &State::systemASR),
                field("aiEnhanceApiKeyMask", &State::aiEnhanceApiKeyMask),
                field("aiEnhanceApiKeyInput", &State::aiEnhanceApiKeyInput, FieldPrivacy::secret),
                field("localLLMModels", &State::localLLMModels),
                field("isDownloadingLocalLLM", &State::isDownloadingLocalLLM),
                field("downloadingLocalLLMModelId", &State::downloadingLocalLLMModelId),
                field("localLLMDownloadProgress", &State::localLLMDownloadProgress),
                field("cloudApiKeyMask", &State::cloudApiKeyMask),
                field("cloudApiKeyInput", &State::cloudApiKeyInput, FieldPrivacy::secret),
                field("showCloudPrivacyNotice", &State::showCloudPrivacyNotice),
                field("shouldFlashCloudSection", &State::shouldFlashCloudSection),
                field("isCloudApiKeySet", &State::isCloudApiKeySet),
                field("showKeychainExplanation", &State::showKeychainExplanation),
                field("pendingKeychainAction", &State::pendingKeychainAction, FieldPrivacy::secret),
            };
        }
    };

    // A view changed one bound field: a field of the state, or one field of the settings,
    // which is written alone under the settings lock so that another holder's change to a
    // different field stands.
    class Binding {
      public:
        // `T` is deduced from both the member and the value, and the two must agree. For
        // `localLLMDownloadProgress`, a `double`, passing `0` does not compile but `0.0` does; a
        // string field needs a `std::string` rather than a literal.
        template <class T>
        static Binding state(std::string name, T State::*member, T value,
                             FieldPrivacy privacy = FieldPrivacy::plain) {
            // The text is taken before the value is moved into the closure. Described afterwards,
            // a string or vector could already be empty, and equality and printing would work on
            // the wrong text.
            std::string text = describe(value, true);
            return Binding(
                std::move(name), std::move(text), privacy,
                [member, value = std::move(value)](State& state) { state.*member = value; });
        }
        // Takes no privacy and is always plain, so the described value appears wherever the action
        // is printed. The prefix keeps it apart from a state field of the same name: `x` becomes
        // `dictovaSettings.x`.
        template <class T>
        static Binding setting(std::string name, T DictovaSettings::*member, T value) {
            // Taken before the move below, for the same reason as in `state()`.
            std::string text = describe(value, true);
            return Binding("dictovaSettings." + name, std::move(text), FieldPrivacy::plain,
                           [member, value = std::move(value)](State& state) {
                               // Assigns the one member inside the lock instead of writing back a
                               // whole settings copy, which would undo changes made elsewhere
                               // since that copy was read. The inner lambda borrows `member` and
                               // `value` by reference, so it must not be kept after the call.
                               state.dictovaSettings.withLock(
                                   [&](DictovaSettings& settings) { settings.*member = value; });
                           });
        }
        // The key fields never print their text.
        static Binding aiEnhanceApiKeyInput(std::string text) {
            // The privacy has to be passed explicitly; without it the default is plain and the
            // typed key would be printed.
            return state("aiEnhanceApiKeyInput", &State::aiEnhanceApiKeyInput, std::move(text),
                         FieldPrivacy::secret);
        }
        static Binding cloudApiKeyInput(std::string text) {
            return state("cloudApiKeyInput", &State::cloudApiKeyInput, std::move(text),
                         FieldPrivacy::secret);
        }

        // Can run more than once: the closure is not mutable, so it copies its value into the
        // state and keeps its own.
        void apply(State& state) const { apply_(state); }
        // The name as printed, including the `dictovaSettings.` prefix for a setting, so
        // comparisons must use the full form.
        const std::string& field() const { return field_; }

        // Two `std::function` objects cannot be compared, so the name and the described text stand
        // in for the change. Two values with the same description therefore count as equal, and
        // the privacy is left out.
        bool operator==(const Binding& other) const {
            return field_ == other.field_ && value_ == other.value_;
        }
        // The secret case is tested first and does not consult `revealsPrivateFields()`, so a key
        // prints as `binding(cloudApiKeyInput: <secret>)` even when private fields are revealed. A
        // private value prints in full only when that switch is on.
        friend std::ostream& operator<<(std::ostream& out, const Binding& binding) {
            out << "binding(" << binding.field_ << ": ";
            if (binding.privacy_ == FieldPrivacy::secret) {
                out << "<secret>";
            } else if (binding.privacy_ == FieldPrivacy::privateValue &&
                       !detail::revealsPrivateFields()) {
                out << "<private>";
            } else {
                out << binding.value_;
            }
            return out << ")";
        }

      private:
        // Private, so the text and the closure come from the same value, as `state()` and
        // `setting()` build them. A mismatch would make equality and printing disagree with what
        // `apply` writes.
        Binding(std::string field, std::string value, FieldPrivacy privacy,
                std::function<void(State&)> apply)
            : field_(std::move(field)),
              value_(std::move(value)),
              privacy_(privacy),
              apply_(std::move(apply)) {}

        std::string field_;
        std::string value_;
        FieldPrivacy privacy_;
        // Erases the value's type, which lets bindings of different `T` share one class and one
        // alternative in `Action`.
        std::function<void(State&)> apply_;
    };

    // Actions with a payload, in case order.
    struct BindingAction {
        // `Binding` has no default constructor, and this struct is the first alternative of
        // `Action`. So `Action{}` does not compile, and every action has to be built from a
        // concrete case.
        Binding binding;
        bool operator==(const BindingAction&) const = default;
        // Adds no name of its own, because the binding's text already begins with `binding(`.
        friend std::ostream& operator<<(std::ostream& out, const BindingAction& action) {
            return out << action.binding;
        }
    };
    struct KeyEvent {
        // The qualification is needed: inside this struct `KeyEvent` means the action itself,
        // which cannot contain a member of its own type.
        dictova::KeyEvent event;
        bool operator==(const KeyEvent&) const = default;
    };
    // Carries a value in spite of its name, so the receiver need not flip the old one, and
    // handling the same action twice can give the same result.
    struct ToggleOpenOnLogin {
        bool value = false;
        bool operator==(const ToggleOpenOnLogin&) const = default;
        static constexpr auto fields() {
            return std::tuple{field("value", &ToggleOpenOnLogin::value)};
        }
    };
    struct TogglePreventSystemSleep {
        bool value = false;
        bool operator==(const TogglePreventSystemSleep&) const = default;
    };
    struct SetRecordingAudioBehavior {
        RecordingAudioBehavior behavior = RecordingAudioBehavior::doNothing;
        bool operator==(const SetRecordingAudioBehavior&) const = default;
    };
    // The list and the default name travel in one action, so both state fields can be replaced
    // together and never show results of two different readings.
    struct AvailableInputDevicesLoaded {
        std::vector<AudioInputDevice> devices;
        std::optional<std::string> defaultName;
        bool operator==(const AvailableInputDevicesLoaded&) const = default;
    };
    // Wraps a child action so that it fits in the parent's `Action`. The speech models step can
    // pick out its own case, and effects of the child need their actions wrapped the same way on
    // the way back.
    struct ModelDownload {
        ModelDownloadFeature::Action action;
        bool operator==(const ModelDownload&) const = default;
    };
    struct SystemASR {
        SystemASRFeature::Action action;
        bool operator==(const SystemASR&) const = default;
    };
    struct ToggleSaveTranscriptionHistory {
        bool value = false;
        bool operator==(const ToggleSaveTranscriptionHistory&) const = default;
    };
    struct SetModifierSide {
        Modifier::Kind kind = Modifier::Kind::command;
        Modifier::Side side = Modifier::Side::either;
        bool operator==(const SetModifierSide&) const = default;
    };
    // Names the entry by id instead of position, so removing another entry first does not change
    // which one is meant.
    struct RemoveWordRemoval {
        Uuid id;
        bool operator==(const RemoveWordRemoval&) const = default;
    };
    struct RemoveWordRemapping {
        Uuid id;
        bool operator==(const RemoveWordRemapping&) const = default;
    };
    struct SetRemappingScratchpadFocused {
        bool focused = false;
        bool operator==(const SetRemappingScratchpadFocused&) const = default;
    };
    struct AIEnhanceApiKeyMaskLoaded {
        std::optional<std::string> mask;
        bool operator==(const AIEnhanceApiKeyMaskLoaded&) const = default;
        static constexpr auto fields() {
            return std::tuple{field("mask", &AIEnhanceApiKeyMaskLoaded::mask)};
        }
    };
    // The mark in `fields()` is what keeps the key out of descriptions. Any action that carries
    // key text needs the same.
    struct SaveAIEnhanceApiKey {
        std::string key;
        bool operator==(const SaveAIEnhanceApiKey&) const = default;
        static constexpr auto fields() {
            return std::tuple{field("key", &SaveAIEnhanceApiKey::key, FieldPrivacy::secret)};
        }
    };
    struct LocalLLMModelsLoaded {
        std::vector<LocalLLMModelInfo> models;
        bool operator==(const LocalLLMModelsLoaded&) const = default;
    };
    struct DownloadLocalLLMModel {
        std::string modelId;
        bool operator==(const DownloadLocalLLMModel&) const = default;
        static constexpr auto fields() {
            return std::tuple{field("modelId", &DownloadLocalLLMModel::modelId)};
        }
    };
    // Carries no model id, unlike completion and failure, so it can only be matched to the
    // download recorded in the state. That works for one download at a time.
    struct LocalLLMDownloadProgress {
        double fraction = 0;
        bool operator==(const LocalLLMDownloadProgress&) const = default;
        static constexpr auto fields() {
            return std::tuple{field("fraction", &LocalLLMDownloadProgress::fraction)};
        }
    };
    struct LocalLLMDownloadCompleted {
        std::string modelId;
        bool operator==(const LocalLLMDownloadCompleted&) const = default;
        static constexpr auto fields() {
            return std::tuple{field("modelId", &LocalLLMDownloadCompleted::modelId)};
        }
    };
    // The id lets the receiver compare against `downloadingLocalLLMModelId` before clearing it.
    // The message is plain in descriptions, so it must not contain a key.
    struct LocalLLMDownloadFailed {
        std::string modelId;
        std::string message;
        bool operator==(const LocalLLMDownloadFailed&) const = default;
        static constexpr auto fields() {
            return std::tuple{field("modelId", &LocalLLMDownloadFailed::modelId),
                              field("message", &LocalLLMDownloadFailed::message)};
        }
    };
    struct DeleteLocalLLMModel {
        std::string modelId;
        bool operator==(const DeleteLocalLLMModel&) const = default;
    };
    struct SelectLocalLLMModel {
        std::string modelId;
        bool operator==(const SelectLocalLLMModel&) const = default;
    };
    struct OpenLocalLLMModelLocation {
        std::string modelId;
        bool operator==(const OpenLocalLLMModelLocation&) const = default;
    };
    // A free string, so the compiler does not catch an unknown or misspelled mode. The same holds
    // for the vendor below.
    struct SetTranscriptionMode {
        std::string mode;
        bool operator==(const SetTranscriptionMode&) const = default;
    };
    struct SetCloudVendor {
        std::string vendor;
        bool operator==(const SetCloudVendor&) const = default;
    };
    struct CloudApiKeyMaskLoaded {
        std::optional<std::string> mask;
        bool operator==(const CloudApiKeyMaskLoaded&) const = default;
        static constexpr auto fields() {
            return std::tuple{field("mask", &CloudApiKeyMaskLoaded::mask)};
        }
    };
    struct SaveCloudApiKey {
        std::string key;
        bool operator==(const SaveCloudApiKey&) const = default;
        static constexpr auto fields() {
            return std::tuple{field("key", &SaveCloudApiKey::key, FieldPrivacy::secret)};
        }
    };

    // Actions without a payload.
#define DICTOVA_SETTINGS_PLAIN_ACTION(Name)           \
    struct Name {                                     \
        bool operator==(const Name&) const = default; \
    }
    // Pairs with `TaskCancelled`: whoever sends this when the screen appears must send the other
    // when it goes, or its loops run on. These structs are empty, so two of the same kind always
    // compare equal. A name added to this group must also be added to `Action`, or it cannot be
    // sent.
    DICTOVA_SETTINGS_PLAIN_ACTION(Task);
    DICTOVA_SETTINGS_PLAIN_ACTION(StartSettingHotKey);
    DICTOVA_SETTINGS_PLAIN_ACTION(StartSettingPasteLastTranscriptHotkey);
    DICTOVA_SETTINGS_PLAIN_ACTION(ClearPasteLastTranscriptHotkey);
    DICTOVA_SETTINGS_PLAIN_ACTION(RequestMicrophone);
    DICTOVA_SETTINGS_PLAIN_ACTION(RequestAccessibility);
    DICTOVA_SETTINGS_PLAIN_ACTION(RequestInputMonitoring);
    DICTOVA_SETTINGS_PLAIN_ACTION(LoadAvailableInputDevices);
    DICTOVA_SETTINGS_PLAIN_ACTION(AddWordRemoval);
    DICTOVA_SETTINGS_PLAIN_ACTION(AddWordRemapping);
    DICTOVA_SETTINGS_PLAIN_ACTION(LoadAIEnhanceApiKeyMask);
    DICTOVA_SETTINGS_PLAIN_ACTION(DeleteAIEnhanceApiKey);
    DICTOVA_SETTINGS_PLAIN_ACTION(LoadLocalLLMModels);
    DICTOVA_SETTINGS_PLAIN_ACTION(CancelLocalLLMDownload);
    DICTOVA_SETTINGS_PLAIN_ACTION(LoadCloudApiKeyMask);
    DICTOVA_SETTINGS_PLAIN_ACTION(DeleteCloudApiKey);
    DICTOVA_SETTINGS_PLAIN_ACTION(DismissCloudPrivacyNotice);
    DICTOVA_SETTINGS_PLAIN_ACTION(DismissKeychainExplanation);
    // The settings screen left: ends the start-up effect of `Task` (the key-event loop, the
    // device refreshes) and a device reload still waiting.
    DICTOVA_SETTINGS_PLAIN_ACTION(TaskCancelled);
    // A capture device came or went while the settings screen is shown; the list is read again
    // once the burst of such changes has been quiet for half a second.
    DICTOVA_SETTINGS_PLAIN_ACTION(InputDevicesChanged);
#undef DICTOVA_SETTINGS_PLAIN_ACTION

    using Action = std::variant<
        BindingAction, KeyEvent, ToggleOpenOnLogin, TogglePreventSystemSleep,
        SetRecordingAudioBehavior, AvailableInputDevicesLoaded, ModelDownload, SystemASR,
        ToggleSaveTranscriptionHistory, SetModifierSide, RemoveWordRemoval, RemoveWordRemapping,
        SetRemappingScratchpadFocused, AIEnhanceApiKeyMaskLoaded, SaveAIEnhanceApiKey,
        LocalLLMModelsLoaded, DownloadLocalLLMModel, LocalLLMDownloadProgress,
        LocalLLMDownloadCompleted, LocalLLMDownloadFailed, DeleteLocalLLMModel, SelectLocalLLMModel,
        OpenLocalLLMModelLocation, SetTranscriptionMode, SetCloudVendor, CloudApiKeyMaskLoaded,
        SaveCloudApiKey, Task, StartSettingHotKey, StartSettingPasteLastTranscriptHotkey,
        ClearPasteLastTranscriptHotkey, RequestMicrophone, RequestAccessibility,
        RequestInputMonitoring, LoadAvailableInputDevices, AddWordRemoval, AddWordRemapping,
        LoadAIEnhanceApiKeyMask, DeleteAIEnhanceApiKey, LoadLocalLLMModels, CancelLocalLLMDownload,
        LoadCloudApiKeyMask, DeleteCloudApiKey, DismissCloudPrivacyNotice,
        DismissKeychainExplanation, TaskCancelled, InputDevicesChanged>;

    // Separate ids let one effect be stopped without the others. The download has its own, so
    // leaving the screen, which ends the start-up effect and the waiting reload, need not stop it.
    enum class CancelID { localLLMDownload, task, inputDeviceReload };

    // How often the microphone list is read again while the screen is shown and the
    // application active, and how long a burst of device changes must be quiet first.
    static constexpr std::chrono::seconds inputDeviceRefreshInterval{120};
    // Counted from the last change, not the first. Changes at 0, 200 and 400 ms give one reading
    // at about 900 ms, rather than three while devices are still appearing.
    static constexpr std::chrono::milliseconds inputDeviceChangeDelay{500};

    // The four steps, in order: the binding, the speech models, the language packs, then the
    // settings reducer.
    static Effect<Action> reduce(State& state, const Action& action,
                                 const Dependencies& dependencies);
    // The fourth step alone.
    static Effect<Action> reduceSettings(State& state, const Action& action,
                                         const Dependencies& dependencies);
};

// Has to stay in namespace `dictova`, where argument-dependent lookup finds it for the nested
// type, including when code elsewhere prints an action.
std::ostream& operator<<(std::ostream& out, const SettingsFeature::KeyEvent& action);

}  // namespace dictova
