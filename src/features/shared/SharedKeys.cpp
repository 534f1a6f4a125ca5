/*
 * Ties each shared value to its key or file, its default and, for the three documents, its JSON
 * codec. Settings and usage stats use the plain codec made by codecOf, while the history replaces
 * the writing half so that one bad entry cannot stop a save. The remaining values live in memory
 * under a string key and are never given a codec.
 */
#include "features/shared/SharedKeys.h"

#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>

#include "core/files/AppFiles.h"
#include "core/log/DictovaLog.h"

namespace dictova {
namespace {

// Works for a type with a toJsonText() member and a static fromJsonText(); the first function
// encodes, the second decodes.
template <class T>
FileCodec<T> codecOf() {
    return {[](const T& value) { return value.toJsonText(); },
            [](const std::string& text) { return T::fromJsonText(text); }};
}

// The key is what joins callers to one value, so each flag needs its own: two flags with the same
// key would be one.
Shared<bool> flag(const char* key) {
    return Shared<bool>::inMemory(key, false);
}

}  // namespace

FileCodec<DictovaSettings> settingsFileCodec() {
    return codecOf<DictovaSettings>();
}
FileCodec<TranscriptionHistory> historyFileCodec() {
    // An entry that cannot be written is left out of the file, so that it never costs the
    // others theirs; the log hears of each such entry once, not at every save after it.
    struct Told {
        std::mutex mutex;
        std::unordered_set<Uuid> entries;
    };
    // The callback is copied into both encoders below. Holding Told through a shared pointer gives
    // all copies one record, so an entry reported by one encoder is not reported again by the
    // other; it also keeps the callback copyable, which a mutex held directly would prevent.
    auto leftOut = [told = std::make_shared<Told>()](const Transcript& entry,
                                                     const std::string& why) {
        std::lock_guard lock(told->mutex);
        // insert() answers false in `second` for an id already present, so only the first report
        // of an entry reaches the log.
        if (told->entries.insert(entry.id).second) {
            DictovaLog::app().error(
                "Left a history entry out of %{public}s, as it cannot be written (%{private}s); "
                "it stays in memory only and is lost at quit",
                AppFiles::historyFileName, why);
        }
    };
    FileCodec<TranscriptionHistory> codec = codecOf<TranscriptionHistory>();
    // Only writing is replaced; decoding stays as codecOf made it. Both encoders get the same
    // callback, so a document leaves out bad entries whether it is written whole or in pieces.
    codec.encode = [leftOut](const TranscriptionHistory& value) {
        return value.toJsonText(leftOut);
    };
    // A long history's document is tens of megabytes: written in pieces, it is never held whole.
    codec.encodeInPieces = [leftOut](const TranscriptionHistory& value, const DocumentSink& sink) {
        value.writeJsonText(sink, leftOut);
    };
    return codec;
}
FileCodec<UsageStats> usageStatsFileCodec() {
    return codecOf<UsageStats>();
}

// The path is worked out at every call, while the default and codec are passed along for the case
// where this call is the one that sets the value up.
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

// In-memory values take no codec and no path, so nothing here writes them to disk.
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
