/*
 * Forwards whisper and parakeet log messages to engine_support::noteEngineLog, flagging those of
 * error level; install() registers the callback once per process, even when several threads call
 * it.
 */
#include "engines/whisper/EngineLog.h"

#include <mutex>

#include "engines/common/EngineSupport.h"

#include "parakeet.h"
#include "whisper.h"

namespace dictova::engine_log {
namespace {

void onLog(ggml_log_level level, const char* text, void*) {
    engine_support::noteEngineLog(level == GGML_LOG_LEVEL_ERROR, text);
}

}  // namespace

void install() {
    static std::once_flag once;
    std::call_once(once, [] {
        whisper_log_set(onLog, nullptr);
        parakeet_log_set(onLog, nullptr);
    });
}

}  // namespace dictova::engine_log
