#include "engines/llm/LlamaSupport.h"

#include <cstdlib>
#include <mutex>

#include "engines/common/EngineSupport.h"

#include "llama.h"
#include "mtmd-helper.h"
#include "mtmd.h"

namespace dictova::llama_support {
namespace {

void onLog(ggml_log_level level, const char* text, void*) {
    engine_support::noteEngineLog(level == GGML_LOG_LEVEL_ERROR, text);
}

}  // namespace

void initialise() {
    static std::once_flag once;
    std::call_once(once, [] {
        llama_log_set(onLog, nullptr);
        mtmd_helper_log_set(onLog, nullptr);
        llama_backend_init();
        // Once for the process, not per model: loads and unloads come and go.
        std::atexit(llama_backend_free);
    });
}

}  // namespace dictova::llama_support
