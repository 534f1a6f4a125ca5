/*
 * Defines the documents and flags that the program shares, each tied to one storage place.
 * Settings, history and usage statistics are file-backed: each gets its file location, a default
 * value and a codec that goes through the type's own JSON text functions. The bootstrap state, the
 * permission state and the flags are kept in memory under a key from SharedKeys, so they need no
 * codec.
 */
#include "core/files/SharedDocuments.h"

#include <string>

#include "core/files/AppFiles.h"

namespace dictova {
namespace {

// Works for any type with a toJsonText() member and a static fromJsonText(text). The first
// function encodes for the file, the second decodes.
template <class T>
FileCodec<T> codecOf() {
    return {[](const T& value) { return value.toJsonText(); },
            [](const std::string& text) { return T::fromJsonText(text); }};
}

// The key is what tells one flag from another, so two flags must not use the same one. Each starts
// as false.
Shared<bool> flag(std::string_view key) {
    return Shared<bool>::inMemory(std::string(key), false);
}

}  // namespace

FileCodec<DictovaSettings> settingsFileCodec() {
    return codecOf<DictovaSettings>();
}
FileCodec<TranscriptionHistory> historyFileCodec() {
    return codecOf<TranscriptionHistory>();
}
FileCodec<UsageStats> usageStatsFileCodec() {
    return codecOf<UsageStats>();
}

Shared<DictovaSettings> dictovaSettings() {
    return Shared<DictovaSettings>::fileStorage(AppFiles::settingsFileURL(),
                                                defaultDictovaSettings(), settingsFileCodec());
}

Shared<TranscriptionHistory> transcriptionHistory() {
    return Shared<TranscriptionHistory>::fileStorage(AppFiles::historyFileURL(),
                                                     TranscriptionHistory{}, historyFileCodec());
}

Shared<UsageStats> usageStats() {
    return Shared<UsageStats>::fileStorage(AppFiles::usageStatsFileURL(), defaultUsageStats,
                                           usageStatsFileCodec());
}

Shared<ModelBootstrapState> modelBootstrapState() {
    return Shared<ModelBootstrapState>::inMemory(std::string(SharedKeys::modelBootstrapState),
                                                 defaultModelBootstrapState);
}

Shared<HotkeyPermissionState> hotkeyPermissionState() {
    return Shared<HotkeyPermissionState>::inMemory(std::string(SharedKeys::hotkeyPermissionState),
                                                   HotkeyPermissionState{});
}

Shared<bool> isSettingHotKey() {
    return flag(SharedKeys::isSettingHotKey);
}
Shared<bool> isSettingPasteLastTranscriptHotkey() {
    return flag(SharedKeys::isSettingPasteLastTranscriptHotkey);
}
Shared<bool> isRemappingScratchpadFocused() {
    return flag(SharedKeys::isRemappingScratchpadFocused);
}
Shared<bool> isCloudApiKeySet() {
    return flag(SharedKeys::isCloudApiKeySet);
}

}  // namespace dictova
