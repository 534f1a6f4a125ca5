# Helpers shared by every module's CMakeLists.txt.
#
# Each folder under src/, tests/ and bench/ that holds a CMakeLists.txt is
# picked up by dictova_add_subdirs(), so a module is added by creating its
# folder; nobody has to edit a central list.

set(DICTOVA_SOURCE_ROOT ${PROJECT_SOURCE_DIR})
set(DICTOVA_RESOURCES_DIR ${PROJECT_SOURCE_DIR}/resources)

# Warnings are errors on our own code only; third-party targets keep theirs.
function(dictova_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

function(dictova_add_subdirs)
  file(GLOB _children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _children)
  foreach(_child IN LISTS _children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_child}
       AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_child}/CMakeLists.txt)
      add_subdirectory(${_child})
    endif()
  endforeach()
endfunction()

# dictova_add_library(<name> [STATIC|SHARED|INTERFACE] SOURCES ... DEPS ... PRIVATE_DEPS ...)
# Headers are included as "core/log/DictovaLog.h" etc: src/ is the include root.
function(dictova_add_library name)
  cmake_parse_arguments(ARG "STATIC;SHARED;INTERFACE" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(ARG_INTERFACE)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${DICTOVA_SOURCE_ROOT}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  set(_kind STATIC)
  if(ARG_SHARED)
    set(_kind SHARED)
  endif()
  add_library(${name} ${_kind} ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${DICTOVA_SOURCE_ROOT}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  dictova_warnings(${name})
endfunction()

# dictova_add_test(<executable> PREFIX <ctest prefix> [SERIAL] SOURCES ... DEPS ... [ENV ...] [TIMEOUT s])
# SERIAL: its tests run while no other test does.
# One GoogleTest executable per module. Every test is registered with CTest as
# "<prefix>.<Suite>.<Test>", so `ctest -R <prefix>` selects a module.
function(dictova_add_test name)
  cmake_parse_arguments(ARG "SERIAL" "PREFIX;TIMEOUT" "SOURCES;DEPS;ENV" ${ARGN})
  if(NOT ARG_PREFIX)
    set(ARG_PREFIX ${name})
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${DICTOVA_SOURCE_ROOT}/src ${DICTOVA_SOURCE_ROOT}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} dictova_test_support GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    DICTOVA_TEST_FIXTURES="${DICTOVA_SOURCE_ROOT}/tests/fixtures"
    DICTOVA_RESOURCES_DIR="${DICTOVA_RESOURCES_DIR}")
  dictova_warnings(${name})
  gtest_discover_tests(${name}
    TEST_PREFIX "${ARG_PREFIX}."
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${ARG_ENV}" RUN_SERIAL ${ARG_SERIAL})
endfunction()

# dictova_add_bench(<executable> SOURCES ... DEPS ...): built by default, never run by `make test`.
function(dictova_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${DICTOVA_SOURCE_ROOT}/src ${DICTOVA_SOURCE_ROOT}/bench)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark Threads::Threads)
  target_compile_definitions(${name} PRIVATE DICTOVA_RESOURCES_DIR="${DICTOVA_RESOURCES_DIR}")
  dictova_warnings(${name})
endfunction()
