# Every third-party dependency is found once, here, and exposed as an imported target.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(Boost 1.74 REQUIRED COMPONENTS program_options filesystem)
find_package(TBB REQUIRED)
find_package(Imath REQUIRED)

pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET libxxhash)
find_package(pugixml REQUIRED)

if(KOBU_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(KOBU_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
