# Every third-party dependency is found once, here, and exposed as an imported target.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(Boost 1.74 REQUIRED COMPONENTS program_options filesystem)
find_package(TBB REQUIRED)
find_package(Imath REQUIRED)
find_package(OpenEXR REQUIRED)
find_package(TIFF REQUIRED)
find_package(ZLIB REQUIRED)
find_package(pugixml REQUIRED)
find_package(nanoflann REQUIRED)
find_package(tinyobjloader REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
# Brings HDF5::HDF5, which carries both the C and the C++ libraries.
find_package(HDF5 REQUIRED COMPONENTS CXX)

pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET libxxhash)

# lodepng, KSeExpr and OpenSubdiv ship no usable CMake configuration on Debian 12 (none,
# one that needs the Qt UI library, and one naming a static library that is not shipped):
# find their headers and libraries directly.
function(kobu_import_library target header library)
  find_path(${target}_INCLUDE_DIR ${header} REQUIRED)
  find_library(${target}_LIBRARY NAMES ${library} REQUIRED)
  add_library(${target} UNKNOWN IMPORTED)
  set_target_properties(${target} PROPERTIES
    IMPORTED_LOCATION "${${target}_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${${target}_INCLUDE_DIR}")
endfunction()

kobu_import_library(Kobu::lodepng lodepng.h lodepng)
kobu_import_library(Kobu::KSeExpr KSeExpr/Expression.h "KSeExpr;libKSeExpr.so.4")
kobu_import_library(Kobu::OpenSubdiv opensubdiv/far/topologyRefiner.h osdCPU)

if(KOBU_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(KOBU_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
