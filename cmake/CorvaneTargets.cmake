# Shared target settings: warnings on and fatal in our own code.
function(corvane_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  # GCC 12's own std::string code warns "may overlap" at -O3 (Release) when a
  # short literal is assigned or prepended (GCC bug 105329, not seen in 13);
  # the warning is about libstdc++, not about our code.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
endfunction()

# A core (toolkit-free) GoogleTest binary, registered with CTest under the
# label "core:<subsystem>" (one label: gtest_discover_tests flattens lists);
# ctest -L takes a regular expression, so both -L core (what the sanitizer
# build runs) and -L <subsystem> select it.
# THREADS <gtest filter> names the cases that run threads of our own. The
# ThreadSanitizer build (CORVANE_SANITIZE_THREAD) registers only those, under
# "threads:<subsystem>", and builds the other test binaries only on request.
function(corvane_core_test name)
  cmake_parse_arguments(T "" "LABEL;THREADS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  corvane_defaults(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)  # helpers shared by tests
  target_compile_definitions(${name} PRIVATE CORVANE_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
                                             CORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                             CORVANE_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  if(NOT CORVANE_SANITIZE_THREAD)
    gtest_discover_tests(${name} PROPERTIES LABELS "core:${T_LABEL}" DISCOVERY_TIMEOUT 60)
  elseif(T_THREADS)
    gtest_discover_tests(${name} TEST_FILTER "${T_THREADS}" PROPERTIES LABELS "threads:${T_LABEL}"
                         DISCOVERY_TIMEOUT 60)
  else()
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
endfunction()

# A widget-level QtTest/GoogleTest binary: runs on the offscreen platform.
# The widget tests' shared helpers (tests/support/) are on its include path.
function(corvane_ui_test name)
  cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  corvane_defaults(${name})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE CORVANE_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
                                             CORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                             CORVANE_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  gtest_discover_tests(${name} PROPERTIES LABELS "ui:${T_LABEL}" ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
                       DISCOVERY_TIMEOUT 60 DISCOVERY_EXTRA_ARGS "" )
endfunction()
