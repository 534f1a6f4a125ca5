#include "engines/whisper/EngineLog.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "parakeet.h"
#include "whisper.h"

namespace dictova::engine_log {
namespace {

thread_local std::string lastError;

void onLog(ggml_log_level level, const char* text, void*) {
    if (!text)
        return;
    if (level == GGML_LOG_LEVEL_ERROR) {
        std::string line(text);
        while (!line.empty() && (line.back() == '\n' || line.back() == ' '))
            line.pop_back();
        // "whisper_model_load: invalid model data (bad magic)" -> the part after the function name
        if (const auto colon = line.find(": "); colon != std::string::npos && colon < 48)
            line = line.substr(colon + 2);
        if (!line.empty())
            lastError = line;
    }
    // DICTOVA_ENGINE_LOG=1 shows everything the engines say, for debugging.
    static const bool verbose = [] {
        const char* v = std::getenv("DICTOVA_ENGINE_LOG");
        return v && *v && *v != '0';
    }();
    if (verbose)
        std::fputs(text, stderr);
}

}  // namespace

void install() {
    static std::once_flag once;
    std::call_once(once, [] {
        whisper_log_set(onLog, nullptr);
        parakeet_log_set(onLog, nullptr);
    });
}

void clear() {
    lastError.clear();
}

std::string lastErrorSuffix() {
    return lastError.empty() ? std::string() : " (" + lastError + ")";
}

}  // namespace dictova::engine_log
