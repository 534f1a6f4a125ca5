// The curated speech-model catalogue shipped as resources/models.json.
#pragma once

#include <string_view>
#include <vector>

#include "features/settings/model_download/CuratedModelInfo.h"

namespace dictova::CuratedCatalog {

// The rows of a catalogue document in file order, each not downloaded. All or nothing: a
// document that is not an array of well-formed rows gives the empty list. A row repeating an
// earlier row's internalName is dropped, since rows are identified by that name.
std::vector<CuratedModelInfo> decode(std::string_view text);

// The catalogue of the resource folder ("models.json" at its top, else in "Data"), read afresh
// on every call; the empty list when it is missing or cannot be read.
std::vector<CuratedModelInfo> loadCuratedModels();

}  // namespace dictova::CuratedCatalog
