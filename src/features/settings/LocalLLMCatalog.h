// The local language models the program offers (resources/llm-models.json), each with its
// state on disk.
#pragma once

#include <vector>

#include "core/catalog/LocalLLMModelInfo.h"

namespace dictova {

inline constexpr std::string_view missingModelFileOrManifest = "Missing model file or manifest";

// The catalogue rows in file order, each marked downloaded (model file and manifest present),
// incomplete (its folder exists without both) or not downloaded. A missing or unreadable
// catalogue gives an empty list and one error line; a row whose model id or file name is not a
// plain file name is logged and left out, before any path is built from it. Blocking file
// reads: run it off the main thread.
std::vector<LocalLLMModelInfo> loadBundledLocalLLMModels();

// Whether the model's file and manifest are both on disk.
bool isLocalLLMModelComplete(const LocalLLMModelInfo& model);

}  // namespace dictova
