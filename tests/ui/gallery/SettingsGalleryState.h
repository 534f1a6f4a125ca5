// The settings states the gallery's pictures and checks are made from.
#pragma once

#include <string>

#include "arch/Store.h"
#include "core/records/DictovaSettings.h"
#include "features/settings/SettingsFeature.h"

namespace dictova::gallery {

// A settings state of the page's own (its shared values are named after `page`, so no other
// picture sees them), with every permission granted and sound-server device names as long as
// they come.
SettingsFeature::State settingsState(const std::string& page, DictovaSettings settings,
                                     bool capturingHotkey = false, bool capturingPasteLast = false);

// The page's store: the feature's reducer runs, its effects do not.
Store<SettingsFeature> settingsStore(SettingsFeature::State state);

}  // namespace dictova::gallery
