/*
 * Maps DictovaSettings to and from JSON through a table of rows, each with a key, a decoder and an
 * encoder. Reading starts from a copy of the defaults and lets every row fill in its field, so a
 * partial document still gives complete settings; writing runs the encoders in table order. Most
 * rows come from the two generic `field` templates, while three have builders of their own for a
 * cleared shortcut and for older documents. The table and the defaults are built on first use and
 * then shared.
 */
#include "core/records/DictovaSettings.h"

#include "core/common/Immortal.h"

namespace dictova {
namespace {

using json::Json;
using json::ObjectReader;
using json::ObjectWriter;
using Key_ = DictovaSettingKey;

// Indexed by the numeric value of DictovaSettingKey, so the order here must follow the enum's. The
// names are also the keys in saved documents: after a rename, the value stored under the old name
// is no longer found. "pauseMediaOnRecord" has no row in the table; it is only read, as a fallback
// for "recordingAudioBehavior".
constexpr std::array<std::string_view, dictovaSettingKeyCount> keyNames{
    "soundEffectsEnabled",
    "soundEffectsVolume",
    "hotkey",
    "openOnLogin",
    "showDockIcon",
    "selectedModel",
    "useClipboardPaste",
    "preventSystemSleep",
    "recordingAudioBehavior",
    "pauseMediaOnRecord",
    "minimumKeyTime",
    "copyToClipboard",
    "useDoubleTapOnly",
    "outputLanguage",
    "selectedMicrophoneID",
    "saveTranscriptionHistory",
    "maxHistoryEntries",
    "pasteLastTranscriptHotkey",
    "hasCompletedModelBootstrap",
    "hasCompletedStorageMigration",
    "selectedModelRepo",
    "wordRemovalsEnabled",
    "wordRemovals",
    "wordRemappings",
    "uiLanguage",
    "hasCompletedOnboarding",
    "aiEnhanceEnabled",
    "aiEnhanceProvider",
    "aiEnhanceModel",
    "aiEnhanceCategoryPrompts",
    "aiEnhanceLocalModelId",
    "transcriptionMode",
    "cloudTranscriptionVendor",
    "cloudTranscriptionModel",
    "hasSeenCloudPrivacyNotice",
    "hasSeenKeychainExplanation",
    "systemTranscriptionLocale",
    "localStreamingEnabled",
    "notchCapsuleFontSize",
};

// A field that is always written; absent or null keeps the value already there (the default).
template <class T>
AnySettingsField field(Key_ key, T DictovaSettings::*member) {
    // A view into the constant name table, so the lambdas can keep it for as long as the rows
    // live.
    const auto name = rawValue(key);
    return {key,
            [name, member](const ObjectReader& document, DictovaSettings& settings) {
                document.readIfPresent(name, settings.*member);
            },
            [name, member](const DictovaSettings& settings, ObjectWriter& document) {
                document.put(name, settings.*member);
            }};
}

// An optional field: absent or null keeps the default, an empty value is left out.
template <class T>
AnySettingsField field(Key_ key, std::optional<T> DictovaSettings::*member) {
    // Overload resolution prefers this more specialized template for std::optional members, so the
    // table can call `field` the same way for both kinds.
    const auto name = rawValue(key);
    return {key,
            [name, member](const ObjectReader& document, DictovaSettings& settings) {
                if (auto value = document.optional<T>(name)) {
                    settings.*member = std::move(value);
                }
            },
            [name, member](const DictovaSettings& settings, ObjectWriter& document) {
                // An empty value leaves no trace in the document, so it reads back as the default.
                // That round trip holds only where the default is empty too; otherwise the field
                // needs a row such as pasteLastTranscriptHotkeyField.
                document.putIfPresent(name, settings.*member);
            }};
}

// Left out, a cleared shortcut would read back as the default Option-Shift-V, so clearing it
// would never survive a restart. It is written as null instead, and null reads as "none";
// a document without the key still gets the default.
AnySettingsField pasteLastTranscriptHotkeyField() {
    const auto name = rawValue(Key_::pasteLastTranscriptHotkey);
    return {Key_::pasteLastTranscriptHotkey,
            [name](const ObjectReader& document, DictovaSettings& settings) {
                // Looks up the raw value because a missing key and a null mean different things
                // here, which the generic optional row treats alike.
                const Json* value = document.find(name);
                if (value == nullptr) {
                    return;
                }
                // A null assigns an empty optional over the default, which is how "none" gets back
                // into the settings.
                settings.pasteLastTranscriptHotkey =
                    json::read<std::optional<HotKey>>(*value, document.pathOf(name));
            },
            [name](const DictovaSettings& settings, ObjectWriter& document) {
                if (settings.pasteLastTranscriptHotkey) {
                    document.put(name, *settings.pasteLastTranscriptHotkey);
                } else {
                    document.putJson(name, Json(nullptr));
                }
            }};
}

// Older documents only had the Bool "pauseMediaOnRecord"; it counts only when the newer key is
// absent.
AnySettingsField recordingAudioBehaviorField() {
    // Starts as the generic row to keep its encoder and replaces only the decoder. An old document
    // is thus written back with the new key alone.
    AnySettingsField row =
        field(Key_::recordingAudioBehavior, &DictovaSettings::recordingAudioBehavior);
    row.decode = [](const ObjectReader& document, DictovaSettings& settings) {
        if (auto behavior =
                document.optional<RecordingAudioBehavior>(rawValue(Key_::recordingAudioBehavior))) {
            settings.recordingAudioBehavior = *behavior;
        } else if (auto pause = document.optional<bool>(rawValue(Key_::pauseMediaOnRecord))) {
            // {"pauseMediaOnRecord": false} gives doNothing rather than the default; with neither
            // key present the default stays.
            settings.recordingAudioBehavior =
                *pause ? RecordingAudioBehavior::pauseMedia : RecordingAudioBehavior::doNothing;
        }
    };
    return row;
}

// Versions without onboarding wrote "hotkey" but no "hasCompletedOnboarding": their users have
// long been set up, while an empty or new document has not.
AnySettingsField hasCompletedOnboardingField() {
    AnySettingsField row =
        field(Key_::hasCompletedOnboarding, &DictovaSettings::hasCompletedOnboarding);
    row.decode = [](const ObjectReader& document, DictovaSettings& settings) {
        if (auto done = document.optional<bool>(rawValue(Key_::hasCompletedOnboarding))) {
            settings.hasCompletedOnboarding = *done;
        } else {
            // Assigned either way, so this field never falls back to the default: {} gives false,
            // and a document with "hotkey" but no flag gives true. The encoder writes the flag
            // every time, so the guess is not needed again after a save.
            settings.hasCompletedOnboarding = document.has(rawValue(Key_::hotkey));
        }
    };
    return row;
}

// A new setting needs an enumerator, its name at the same position in keyNames and a row here;
// without the row it is neither loaded nor saved. The row order sets the order of writing only,
// since each decoder reads the document and changes just its own field.
std::vector<AnySettingsField> buildFieldTable() {
    using S = DictovaSettings;
    return {
        field(Key_::soundEffectsEnabled, &S::soundEffectsEnabled),
        field(Key_::soundEffectsVolume, &S::soundEffectsVolume),
        field(Key_::hotkey, &S::hotkey),
        field(Key_::openOnLogin, &S::openOnLogin),
        field(Key_::showDockIcon, &S::showDockIcon),
        field(Key_::selectedModel, &S::selectedModel),
        field(Key_::useClipboardPaste, &S::useClipboardPaste),
        field(Key_::preventSystemSleep, &S::preventSystemSleep),
        recordingAudioBehaviorField(),
        field(Key_::minimumKeyTime, &S::minimumKeyTime),
        field(Key_::copyToClipboard, &S::copyToClipboard),
        field(Key_::useDoubleTapOnly, &S::useDoubleTapOnly),
        field(Key_::outputLanguage, &S::outputLanguage),
        field(Key_::selectedMicrophoneID, &S::selectedMicrophoneID),
        field(Key_::saveTranscriptionHistory, &S::saveTranscriptionHistory),
        field(Key_::maxHistoryEntries, &S::maxHistoryEntries),
        pasteLastTranscriptHotkeyField(),
        field(Key_::hasCompletedModelBootstrap, &S::hasCompletedModelBootstrap),
        field(Key_::hasCompletedStorageMigration, &S::hasCompletedStorageMigration),
        field(Key_::selectedModelRepo, &S::selectedModelRepo),
        field(Key_::wordRemovalsEnabled, &S::wordRemovalsEnabled),
        field(Key_::wordRemovals, &S::wordRemovals),
        field(Key_::wordRemappings, &S::wordRemappings),
        field(Key_::uiLanguage, &S::uiLanguage),
        hasCompletedOnboardingField(),
        field(Key_::aiEnhanceEnabled, &S::aiEnhanceEnabled),
        field(Key_::aiEnhanceProvider, &S::aiEnhanceProvider),
        field(Key_::aiEnhanceModel, &S::aiEnhanceModel),
        field(Key_::aiEnhanceCategoryPrompts, &S::aiEnhanceCategoryPrompts),
        field(Key_::aiEnhanceLocalModelId, &S::aiEnhanceLocalModelId),
        field(Key_::transcriptionMode, &S::transcriptionMode),
        field(Key_::cloudTranscriptionVendor, &S::cloudTranscriptionVendor),
        field(Key_::cloudTranscriptionModel, &S::cloudTranscriptionModel),
        field(Key_::hasSeenCloudPrivacyNotice, &S::hasSeenCloudPrivacyNotice),
        field(Key_::hasSeenKeychainExplanation, &S::hasSeenKeychainExplanation),
        field(Key_::systemTranscriptionLocale, &S::systemTranscriptionLocale),
        field(Key_::localStreamingEnabled, &S::localStreamingEnabled),
        field(Key_::notchCapsuleFontSize, &S::notchCapsuleFontSize),
    };
}

}  // namespace

const HotKey& defaultHotkey() {
    // Has no key, only a modifier, unlike the paste shortcut below.
    static Immortal<const HotKey> hotkey(HotKey{std::nullopt, Modifiers{defaultHotkeyModifier}});
    return hotkey.get();
}

const HotKey& defaultPasteLastTranscriptHotkey() {
    static Immortal<const HotKey> hotkey(
        HotKey{Key::v, Modifiers{Modifier::option, Modifier::shift}});
    return hotkey.get();
}

const std::vector<WordRemoval>& defaultWordRemovals() {
    // Built once, so the random ids stay the same for every caller in this process, but another
    // run makes different ones. Compare default rules across runs by their pattern, not their id.
    static Immortal<const std::vector<WordRemoval>> rules([] {
        std::vector<WordRemoval> made;
        for (const char* pattern : {"uh+", "um+", "er+", "hm+"}) {
            made.push_back(WordRemoval{Uuid::random(), true, pattern});
        }
        return made;
    }());
    return rules.get();
}

const DictovaSettings& defaultSettings() {
    static Immortal<const DictovaSettings> settings;
    return settings.get();
}

std::string_view rawValue(DictovaSettingKey key) {
    // There is no range check: `key` must be one of the enumerators, not a number cast from
    // outside. Text from outside goes through fromRawValue.
    return keyNames[static_cast<std::size_t>(key)];
}

// The inverse of rawValue, by a linear search for an exact, case-sensitive match: "hotkey" is
// found at index 2 and becomes the enumerator with that value, while an unknown name gives
// nullopt. The unnamed first parameter carries no data; it lets overloads for several enums be
// told apart, which the return type alone could not do.
std::optional<DictovaSettingKey> fromRawValue(std::type_identity<DictovaSettingKey>,
                                              std::string_view raw) {
    for (std::size_t i = 0; i < keyNames.size(); ++i) {
        if (keyNames[i] == raw) {
            return static_cast<DictovaSettingKey>(i);
        }
    }
    return std::nullopt;
}

const std::vector<AnySettingsField>& settingsFieldTable() {
    // Never destroyed: the document writer may still encode settings while
    // static destructors run at exit.
    static Immortal<const std::vector<AnySettingsField>> table(buildFieldTable());
    // The rows are shared by all readers and writers and are const, so they can be used from
    // several threads without a lock once built.
    return table.get();
}

DictovaSettings DictovaSettings::fromJsonText(std::string_view text) {
    return json::readDocument<DictovaSettings>(text);
}

std::string DictovaSettings::toJsonText() const {
    return json::writeDocument(*this);
}

}  // namespace dictova

namespace dictova::json {

DictovaSettings JsonTraits<DictovaSettings>::read(const Json& value, const std::string& path) {
    const ObjectReader document(value, path);
    // Has to come before the rows run, because most of them leave their field alone when its key
    // is absent. Being a copy, it also keeps the shared defaults unchanged.
    DictovaSettings settings = defaultSettings();
    for (const auto& row : settingsFieldTable()) {
        // Keys that no row asks for leave nothing in the settings, so a document read and written
        // again loses them.
        row.decode(document, settings);
    }
    return settings;
}

Json JsonTraits<DictovaSettings>::write(const DictovaSettings& settings) {
    ObjectWriter document;
    // Uses the same table as the reader, so a row added there takes part in both directions at
    // once.
    for (const auto& row : settingsFieldTable()) {
        row.encode(settings, document);
    }
    return document.take();
}

}  // namespace dictova::json
