#pragma once

// Helpers shared by the engine implementations; never included by callers.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "engines/common/EngineError.h"

namespace dictova::engine_support {

// Checks that `file` names a readable regular file of at least `minimumBytes`
// and returns its size; throws EngineError with `what` ("Whisper model",
// ...) in the message otherwise.
std::uintmax_t requireModelFile(const std::filesystem::path& file, std::string_view what,
                                std::uintmax_t minimumBytes);

// First bytes of a file (fewer when the file is shorter).
std::string readPrefix(const std::filesystem::path& file, std::size_t bytes);

enum class SampleCheck { speech, silent };

// Rejects NaN and infinity (invalidInput); reports digital silence, on which
// recognisers only make things up.
SampleCheck checkSamples(std::span<const float> samples, std::string_view engineName);

// The engines report through a log callback. Their lines stay off the terminal
// (DICTOVA_ENGINE_LOG=1 shows them) and the calling thread's last error line is
// kept, because it says far better than a null pointer why a model did not load.
// Each engine library has its own copy of this state.
void noteEngineLog(bool isError, const char* text);
void clearEngineError();
std::string engineErrorSuffix();  // " (message)" or ""

// Runs an engine's loader and turns both failures it knows (an exception, a null
// context) into EngineError naming `what` and the file.
template <class Load>
auto loadEngineContext(const std::filesystem::path& modelFile, std::string_view what, Load&& load)
    -> decltype(load()) {
    clearEngineError();
    decltype(load()) context = nullptr;
    try {
        context = load();
    } catch (const std::exception& e) {
        throw EngineError(
            EngineError::Kind::modelLoadFailed,
            std::string(what) + " could not be loaded (" + e.what() + "): " + modelFile.string());
    }
    if (!context) {
        throw EngineError(EngineError::Kind::modelLoadFailed,
                          std::string(what) + " could not be loaded" + engineErrorSuffix() + ": " +
                              modelFile.string());
    }
    return context;
}

// `text` without leading and trailing spaces, tabs and line breaks.
std::string trimmedText(const std::string& text);

// Threads for inference when the caller does not say: the processors less
// two, between 1 and 8.
int defaultThreads();

}  // namespace dictova::engine_support
