# One helper to declare a layer library and one to declare its test executable, so that
# every layer is built and tested the same way.

set(KOBU_WARNINGS -Wall -Wextra -Wshadow -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual)
if(KOBU_WERROR)
  list(APPEND KOBU_WARNINGS -Werror)
  if(KOBU_SANITIZE OR KOBU_TSAN)
    # The sanitizers' instrumentation makes GCC 12 see uninitialised reads inside the
    # standard library's own std::function and std::regex code: kept as warnings there.
    list(APPEND KOBU_WARNINGS -Wno-error=maybe-uninitialized)
  endif()
endif()

# kobu_add_layer(<name> SOURCES ... [PUBLIC_LINKS ...] [PRIVATE_LINKS ...])
# Declares the library kobu_<name> for src/<name>; includes are written "<name>/File.h".
function(kobu_add_layer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LINKS;PRIVATE_LINKS" ${ARGN})
  add_library(kobu_${name} STATIC ${ARG_SOURCES})
  target_include_directories(kobu_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src
                                                   ${PROJECT_BINARY_DIR}/generated)
  target_compile_options(kobu_${name} PRIVATE ${KOBU_WARNINGS})
  target_link_libraries(kobu_${name} PUBLIC ${ARG_PUBLIC_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})
endfunction()

# kobu_add_layer_tests(<name> SOURCES ... [LINKS ...])
# Declares the GoogleTest executable test_<name> linked to kobu_<name> and registers its cases.
function(kobu_add_layer_tests name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_executable(test_${name} ${ARG_SOURCES})
  target_compile_options(test_${name} PRIVATE ${KOBU_WARNINGS})
  target_compile_definitions(test_${name} PRIVATE
    KOBU_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
  target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  target_link_libraries(test_${name} PRIVATE kobu_${name} ${ARG_LINKS} GTest::gtest GTest::gtest_main)
  gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
endfunction()
