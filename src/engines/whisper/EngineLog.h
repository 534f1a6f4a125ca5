#pragma once

// whisper.cpp and its ggml write their diagnostics to stderr. We keep them off
// the terminal and remember the last error line of the calling thread, which
// says far better than a null pointer why a model did not load.

#include <string>

namespace dictova::engine_log {

void install();  // idempotent; routes whisper, parakeet and ggml logs here

}  // namespace dictova::engine_log
