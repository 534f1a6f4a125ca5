#include "engines/llm/LlamaSupport.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "llama.h"
#include "mtmd-helper.h"
#include "mtmd.h"

namespace dictova::llama_support {
namespace {

thread_local std::string lastError;

void onLog(ggml_log_level level, const char* text, void*) {
    if (!text)
        return;
    if (level == GGML_LOG_LEVEL_ERROR) {
        std::string line(text);
        while (!line.empty() && (line.back() == '\n' || line.back() == ' '))
            line.pop_back();
        if (const auto colon = line.find(": "); colon != std::string::npos && colon < 48)
            line = line.substr(colon + 2);
        if (!line.empty())
            lastError = line;
    }
    static const bool verbose = [] {
        const char* v = std::getenv("DICTOVA_ENGINE_LOG");
        return v && *v && *v != '0';
    }();
    if (verbose)
        std::fputs(text, stderr);
}

}  // namespace

void initialise() {
    static std::once_flag once;
    std::call_once(once, [] {
        llama_log_set(onLog, nullptr);
        mtmd_helper_log_set(onLog, nullptr);
        llama_backend_init();
    });
}

void clearLastError() {
    lastError.clear();
}

std::string lastErrorSuffix() {
    return lastError.empty() ? std::string() : " (" + lastError + ")";
}

}  // namespace dictova::llama_support
