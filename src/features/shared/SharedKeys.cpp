#include "features/shared/SharedKeys.h"

#include <string>

#include "core/files/AppFiles.h"

namespace dictova {
namespace {

template <class T>
FileCodec<T> codecOf() {
    return {[](const T& value) { return value.toJsonText(); },
            [](const std::string& text) { return T::fromJsonText(text); }};
}

Shared<bool> flag(const char* key) {
    return Shared<bool>::inMemory(key, false);
}

}  // namespace

FileCodec<DictovaSettings> settingsFileCodec() {
    return codecOf<DictovaSettings>();
}
FileCodec<TranscriptionHistory> historyFileCodec() {
    auto codec = codecOf<TranscriptionHistory>();
    // A long history's document is tens of megabytes: written in pieces, it is never held whole.
    codec.encodeInPieces = [](const TranscriptionHistory& value, const DocumentSink& sink) {
        value.writeJsonText(sink);
    };
    return codec;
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
    return Shared<ModelBootstrapState>::inMemory("modelBootstrapState", defaultModelBootstrapState);
}

Shared<HotkeyPermissionState> hotkeyPermissionState() {
    return Shared<HotkeyPermissionState>::inMemory("hotkeyPermissionState",
                                                   HotkeyPermissionState{});
}

Shared<bool> isSettingHotKey() {
    return flag("isSettingHotKey");
}
Shared<bool> isSettingPasteLastTranscriptHotkey() {
    return flag("isSettingPasteLastTranscriptHotkey");
}
Shared<bool> isRemappingScratchpadFocused() {
    return flag("isRemappingScratchpadFocused");
}
Shared<bool> isCloudApiKeySet() {
    return flag("isCloudApiKeySet");
}

}  // namespace dictova
