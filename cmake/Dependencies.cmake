# System libraries found once for every module. Modules that need something
# else find it in their own CMakeLists.txt and list its Debian package in
# scripts/packages/<module>.txt, or scripts/packages/test/<module>.txt when only
# the tests, fuzzers or benchmarks use it.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)

# AUTO builds the tests and the benchmarks when what they need beyond the program is there:
# the frameworks, the loopback HTTP server, and the programs that make their speech and models
# (scripts/packages/test). A normal variable of the same name overrides the cache from here on.
foreach(_part TESTS BENCH)
  if(DICTOVA_BUILD_${_part} STREQUAL "AUTO")
    find_package(GTest QUIET)
    find_package(benchmark QUIET)
    pkg_check_modules(DICTOVA_AUTO_HTTPLIB QUIET cpp-httplib)
    find_program(DICTOVA_AUTO_FESTIVAL text2wave)
    find_program(DICTOVA_AUTO_PYTHON3 python3)
    if(GTest_FOUND AND benchmark_FOUND AND DICTOVA_AUTO_HTTPLIB_FOUND AND DICTOVA_AUTO_FESTIVAL
       AND DICTOVA_AUTO_PYTHON3)
      set(DICTOVA_BUILD_${_part} ON)
    else()
      set(_what tests)
      if(_part STREQUAL "BENCH")
        set(_what benchmarks)
      endif()
      message(STATUS "Not building the ${_what}: `make test` installs what they need")
      set(DICTOVA_BUILD_${_part} OFF)
    endif()
  endif()
endforeach()
# The benchmarks run the program through the end-to-end tests' harness.
if(NOT DICTOVA_BUILD_TESTS)
  set(DICTOVA_BUILD_BENCH OFF)
endif()

if(DICTOVA_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(DICTOVA_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets)
# Local sockets: a second launch finds the running instance.
find_package(Qt6 6.4 REQUIRED COMPONENTS Network)
