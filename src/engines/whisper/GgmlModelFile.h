#pragma once

// Structural check of the legacy ggml model files that whisper.cpp and its
// Parakeet API read. Their loaders trust the file: a file cut short inside
// the last tensor, or right after the vocabulary, loads "successfully" with
// weights left uninitialised. Walking the records first turns these into a
// clear error.

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "engines/common/EngineError.h"

namespace dictova::ggml_file {

enum class Flavour { whisper, parakeet };

struct Summary {
    std::vector<std::int32_t> hparams;
    std::uint64_t tensors = 0;
};

// Throws EngineError (modelInvalid) naming what is wrong.
DICTOVA_ENGINE_API Summary check(const std::filesystem::path& file, Flavour flavour,
                                 std::string_view what);

}  // namespace dictova::ggml_file
