# System libraries found once for every module. Modules that need something
# else find it in their own CMakeLists.txt and list its Debian package in
# scripts/packages/<module>.txt.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)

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
