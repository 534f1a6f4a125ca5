#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/hotkey/HotKey.h"
#include "core/json/Json.h"
#include "core/records/RecordingAudioBehavior.h"
#include "core/rules/WordRules.h"

namespace dictova {

// The Option key alone, either side: the factory dictation hotkey.
inline constexpr Modifier defaultHotkeyModifier = Modifier::option;

// The factory dictation hotkey as a record: no key, the Option modifier; built once per process.
const HotKey& defaultHotkey();

// Option-Shift-V, built once per process.
const HotKey& defaultPasteLastTranscriptHotkey();

// The four filler-word rules "uh+", "um+", "er+", "hm+", enabled, with identifiers made once
// per process (so two reads of a document without rules agree on them).
const std::vector<WordRemoval>& defaultWordRemovals();

// The one settings document of the application. Every field defaults to its factory value, so
// a default-constructed record equals defaultSettings().
struct DictovaSettings {
    bool soundEffectsEnabled = true;
    double soundEffectsVolume = 0.2;
    HotKey hotkey = defaultHotkey();
    bool openOnLogin = false;
    bool showDockIcon = true;
    std::string selectedModel = "parakeet-tdt-0.6b-v3-coreml";
    bool useClipboardPaste = true;
    bool preventSystemSleep = true;
    RecordingAudioBehavior recordingAudioBehavior = RecordingAudioBehavior::doNothing;
    double minimumKeyTime = 0.2;
    bool copyToClipboard = false;
    bool useDoubleTapOnly = false;
    std::optional<std::string> outputLanguage;
    std::optional<std::string> selectedMicrophoneID;
    bool saveTranscriptionHistory = true;
    std::optional<std::int64_t> maxHistoryEntries;
    std::optional<HotKey> pasteLastTranscriptHotkey = defaultPasteLastTranscriptHotkey();
    bool hasCompletedModelBootstrap = false;
    bool hasCompletedStorageMigration = false;
    std::optional<std::string> selectedModelRepo;
    bool wordRemovalsEnabled = false;
    std::vector<WordRemoval> wordRemovals = defaultWordRemovals();
    std::vector<WordRemapping> wordRemappings;
    std::string uiLanguage = "zh-Hant";
    bool hasCompletedOnboarding = false;
    bool aiEnhanceEnabled = false;
    std::string aiEnhanceProvider = "openai";
    std::string aiEnhanceModel;
    std::map<std::string, std::string> aiEnhanceCategoryPrompts;
    std::string aiEnhanceLocalModelId;
    std::string transcriptionMode = "local";
    std::string cloudTranscriptionVendor = "openai";
    std::string cloudTranscriptionModel;
    bool hasSeenCloudPrivacyNotice = false;
    bool hasSeenKeychainExplanation = false;
    std::optional<std::string> systemTranscriptionLocale;
    bool localStreamingEnabled = false;
    double notchCapsuleFontSize = 13.0;

    bool operator==(const DictovaSettings&) const = default;

    // The text of "dictova_settings.json". An empty text is a document never written (the
    // defaults); anything else must be a valid document, else json::JsonError.
    static DictovaSettings fromJsonText(std::string_view text);
    // Compact JSON; json::JsonError for a number that is not finite.
    std::string toJsonText() const;
};

// The factory settings, built once per process. Both names are the same value.
const DictovaSettings& defaultSettings();
inline const DictovaSettings& defaultDictovaSettings() {
    return defaultSettings();
}

// The keys of the settings document: the 38 fields in order, with the key of older documents,
// pauseMediaOnRecord, right after recordingAudioBehavior. pauseMediaOnRecord is only read.
enum class DictovaSettingKey : std::uint8_t {
    soundEffectsEnabled,
    soundEffectsVolume,
    hotkey,
    openOnLogin,
    showDockIcon,
    selectedModel,
    useClipboardPaste,
    preventSystemSleep,
    recordingAudioBehavior,
    pauseMediaOnRecord,
    minimumKeyTime,
    copyToClipboard,
    useDoubleTapOnly,
    outputLanguage,
    selectedMicrophoneID,
    saveTranscriptionHistory,
    maxHistoryEntries,
    pasteLastTranscriptHotkey,
    hasCompletedModelBootstrap,
    hasCompletedStorageMigration,
    selectedModelRepo,
    wordRemovalsEnabled,
    wordRemovals,
    wordRemappings,
    uiLanguage,
    hasCompletedOnboarding,
    aiEnhanceEnabled,
    aiEnhanceProvider,
    aiEnhanceModel,
    aiEnhanceCategoryPrompts,
    aiEnhanceLocalModelId,
    transcriptionMode,
    cloudTranscriptionVendor,
    cloudTranscriptionModel,
    hasSeenCloudPrivacyNotice,
    hasSeenKeychainExplanation,
    systemTranscriptionLocale,
    localStreamingEnabled,
    notchCapsuleFontSize,
};

inline constexpr std::size_t dictovaSettingKeyCount = 39;

std::string_view rawValue(DictovaSettingKey key);
std::optional<DictovaSettingKey> fromRawValue(std::type_identity<DictovaSettingKey>,
                                              std::string_view raw);

// One row of the field table: how one field is read from and written to the document.
struct AnySettingsField {
    DictovaSettingKey key;
    std::function<void(const json::ObjectReader& document, DictovaSettings& settings)> decode;
    std::function<void(const DictovaSettings& settings, json::ObjectWriter& document)> encode;
};

// The 38 rows, one per field in field order; built once per process.
const std::vector<AnySettingsField>& settingsFieldTable();

}  // namespace dictova

namespace dictova::json {
// Reading starts from the defaults and takes each known key that is present; a present key of
// the wrong type fails the whole read. Writing leaves empty optionals out, except a cleared
// paste-last-transcript shortcut, which is written as null so that it stays cleared.
template <>
struct JsonTraits<DictovaSettings> {
    static DictovaSettings read(const Json& value, const std::string& path);
    static Json write(const DictovaSettings& settings);
};
}  // namespace dictova::json
