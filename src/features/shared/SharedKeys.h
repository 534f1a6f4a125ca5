// The application's shared values, each declared once by its typed key: a function that joins
// the one value every caller sees, so no feature spells a key or a type again. Features include
// this; the application only wires live values.
#pragma once

#include "arch/Shared.h"
#include "core/records/DictovaSettings.h"
#include "core/records/HotkeyPermissionState.h"
#include "core/records/ModelBootstrapState.h"
#include "core/records/TranscriptionHistory.h"
#include "core/records/UsageStats.h"

namespace dictova {

// The JSON coding of the three documents. Decoding throws json::JsonError on a document it
// cannot read; the shared value then keeps the file aside and starts from the default.
FileCodec<DictovaSettings> settingsFileCodec();
FileCodec<TranscriptionHistory> historyFileCodec();
FileCodec<UsageStats> usageStatsFileCodec();

// The file-backed documents. Each call works out the location again (making the application
// folder and copying a document an older version left in Documents when the target has none),
// then joins the one value every other declaration of that file sees.
Shared<DictovaSettings> dictovaSettings();
Shared<TranscriptionHistory> transcriptionHistory();
Shared<UsageStats> usageStats();

// The in-memory values several features share; each starts from its default in every process.
Shared<ModelBootstrapState> modelBootstrapState();
// Published by the key-event monitor at every permission check.
Shared<HotkeyPermissionState> hotkeyPermissionState();
Shared<bool> isSettingHotKey();
Shared<bool> isSettingPasteLastTranscriptHotkey();
Shared<bool> isRemappingScratchpadFocused();
Shared<bool> isCloudApiKeySet();

}  // namespace dictova
