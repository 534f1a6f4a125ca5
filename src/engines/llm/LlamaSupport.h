#pragma once

// Shared by the llama.cpp based engines inside libdictova-llama.so.

#include <string>

namespace dictova::llama_support {

// Initialises the llama.cpp backend once per process and routes its logs
// (and mtmd's) away from the terminal, remembering the last error line of
// each thread. DICTOVA_ENGINE_LOG=1 shows everything. The backend is freed
// at exit.
void initialise();

}  // namespace dictova::llama_support
