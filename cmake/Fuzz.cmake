# The fuzz build: only the readers of outside input and their harnesses, with clang.
# The rest of the program (Qt, the state-management layer) is not built here.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(CURL REQUIRED)
include(Engines)

add_subdirectory(src/core)
add_subdirectory(src/platform/net)
add_subdirectory(src/engines/hub)
add_library(dictova_engine_common INTERFACE)
target_include_directories(dictova_engine_common INTERFACE ${DICTOVA_SOURCE_ROOT}/src)
add_subdirectory(src/engines/sphinx)
add_subdirectory(src/clients/resampling)
add_subdirectory(src/clients/speech_models)
add_subdirectory(fuzz)
