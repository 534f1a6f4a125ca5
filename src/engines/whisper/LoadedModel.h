#pragma once

// A model loaded by whisper.cpp or its Parakeet API: the engine context, the
// file it came from, and the lock that keeps one call at a time on it.

#include <filesystem>
#include <mutex>
#include <string_view>

#include "engines/common/EngineSupport.h"
#include "engines/whisper/EngineLog.h"
#include "engines/whisper/GgmlModelFile.h"

namespace dictova {

template <class Context, void (*freeContext)(Context*)>
struct LoadedModel {
    std::filesystem::path file;
    Context* ctx = nullptr;
    std::mutex mutex;

    LoadedModel() = default;
    LoadedModel(const LoadedModel&) = delete;
    LoadedModel& operator=(const LoadedModel&) = delete;
    ~LoadedModel() {
        if (ctx)
            freeContext(ctx);
    }

    // Checks the file's structure before the engine's trusting loader sees it,
    // then loads it with `init(path)`; failures throw EngineError naming `what`.
    template <class Init>
    void load(const std::filesystem::path& modelFile, ggml_file::Flavour flavour,
              std::string_view what, Init&& init) {
        engine_log::install();
        file = modelFile;
        engine_support::requireModelFile(modelFile, what, 16);
        ggml_file::check(modelFile, flavour, what);
        ctx = engine_support::loadEngineContext(modelFile, what,
                                                [&] { return init(modelFile.c_str()); });
    }
};

}  // namespace dictova
