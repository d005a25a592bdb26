# Shared build rules: every engine folder is one static library, every test folder one
# GoogleTest executable registered with CTest.

set(ZENTRO_WARNINGS -Wall -Wextra)
# Reports name project-relative source files. ccache with a base folder hands the compiler source
# paths relative to the build folder, so that form is mapped too.
add_compile_options(-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)
file(RELATIVE_PATH _zentro_source_from_build ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR})
string(REGEX REPLACE "/$" "" _zentro_source_from_build "${_zentro_source_from_build}")
if(_zentro_source_from_build AND NOT IS_ABSOLUTE "${_zentro_source_from_build}")
  add_compile_options(-fmacro-prefix-map=${_zentro_source_from_build}/=)
endif()

# ccache through the compiler launcher when it is installed (and no launcher was chosen).
# scripts/test points it at a cache outside the checkout with paths relative to the checkout.
if(ZENTRO_CCACHE)
  find_program(ZENTRO_CCACHE_PROGRAM ccache)
  foreach(lang C CXX)
    if(ZENTRO_CCACHE_PROGRAM AND NOT CMAKE_${lang}_COMPILER_LAUNCHER)
      set(CMAKE_${lang}_COMPILER_LAUNCHER ${ZENTRO_CCACHE_PROGRAM})
    endif()
  endforeach()
endif()

if(ZENTRO_WERROR)
  list(APPEND ZENTRO_WARNINGS -Werror)
endif()

if(ZENTRO_SANITIZE)
  string(REPLACE ";" "," _zentro_san "${ZENTRO_SANITIZE}")
  add_compile_options(-fsanitize=${_zentro_san} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${_zentro_san})
  if("undefined" IN_LIST ZENTRO_SANITIZE)
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
  # The code asks for AddressSanitizer as GCC announces it (poisoned allocator caches, unpooled
  # records, the runtime's leak suppressions); clang only answers __has_feature, so say it here.
  if("address" IN_LIST ZENTRO_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_compile_definitions(__SANITIZE_ADDRESS__=1)
  endif()
endif()

# zentro_library(<name> SOURCES <files...> [DEPENDS <targets...>] [PUBLIC_DEPENDS <targets...>])
function(zentro_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${ZENTRO_WARNINGS})
  if(ARG_DEPENDS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
  endif()
endfunction()

# Test programs share one precompiled header (ZENTRO_PCH): GoogleTest and the standard headers
# most test files include, parsed once per build folder instead of once per file. Engine headers
# are left out: they cost little to parse next to these, and a change to one would rebuild every
# test file. Every file still includes what it uses; configure with ZENTRO_PCH=OFF (preset
# "no-pch") to check that each compiles on its own.
# The test programs' own files also take ZENTRO_TEST_OPTIMIZATION (-O1 in the default preset):
# their cost is code generation for the test bodies, a quarter less at -O1, while the engine
# libraries they test keep the build type's flags.
function(zentro_use_test_pch name)
  target_compile_options(${name} PRIVATE ${ZENTRO_TEST_OPTIMIZATION})
  if(NOT ZENTRO_PCH)
    return()
  endif()
  if(NOT TARGET zentro_test_pch)
    add_library(zentro_test_pch OBJECT ${PROJECT_SOURCE_DIR}/tests/support/TestPrecompiledHeader.cpp)
    target_compile_options(zentro_test_pch PRIVATE ${ZENTRO_WARNINGS} ${ZENTRO_TEST_OPTIMIZATION})
    target_link_libraries(zentro_test_pch PRIVATE GTest::gtest)
    target_precompile_headers(zentro_test_pch PRIVATE
      <gtest/gtest.h>
      <algorithm> <cmath> <cstdio> <cstdlib> <cstring> <filesystem> <fstream> <functional> <map>
      <memory> <random> <set> <string> <thread> <vector>)
    # SDL2's compile flags define _REENTRANT, and a precompiled header is refused where a macro it
    # looked at is defined differently; glibc takes it as a POSIX level that _GNU_SOURCE (always on
    # in C++) already exceeds, so every user of the header gets it.
    target_compile_definitions(zentro_test_pch PUBLIC _REENTRANT)
  endif()
  target_precompile_headers(${name} REUSE_FROM zentro_test_pch)
  target_compile_definitions(${name} PRIVATE _REENTRANT)
  # GCC 12 reports its own false -Warray-bounds and -Wstringop-* on inlined std::string copies; the
  # library headers normally keep them quiet, but code taken from a precompiled header no longer
  # counts as theirs. The no-pch preset still builds the tests with these warnings.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
  endif()
endfunction()

# zentro_test(<name> SOURCES <files...> DEPENDS <targets...> [LABELS <labels...>] [ONE_PROCESS_PER_TEST])
# Builds one GoogleTest executable and registers it with CTest: one CTest test per test suite
# (zentro_add_gtest_suites), or one per test with ONE_PROCESS_PER_TEST for programs whose tests
# need a process each. Executables labelled "core" also run under the sanitizers (target
# zentro_core_tests, ctest -L core), and so do the script-host programs labelled "mono-sanitized"
# (target zentro_sanitized_script_tests, ctest -L sanitized; ctest -L mono takes them too). One
# label each: the registered tests take one word.
function(zentro_test name)
  cmake_parse_arguments(ARG "ONE_PROCESS_PER_TEST" "" "SOURCES;DEPENDS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(${name} PRIVATE ${ZENTRO_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gtest_main)
  zentro_use_test_pch(${name})
  set(labels ${ARG_LABELS})
  if(NOT labels)
    set(labels none)
  endif()
  if(ARG_ONE_PROCESS_PER_TEST)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT 300 LABELS "${labels}")
  else()
    zentro_add_gtest_suites(${name} LABELS "${labels}")
  endif()
  zentro_collect_sanitized_test(${name} "${ARG_LABELS}")
endfunction()

# zentro_add_gtest_suites(<target> [LABELS <labels...>] [TIMEOUT <seconds>])
# Registers one CTest test per GoogleTest test suite of <target>, named after the suite and run
# with --gtest_filter=<suite>.*: a process start (a managed runtime, an EGL display, a sanitizer's
# shadow memory) per suite instead of per test. The suites are listed when ctest runs, like
# gtest_discover_tests' PRE_TEST mode (cmake/GTestSuites.cmake); CTest prints a failing suite's
# output, which names each failed test.
function(zentro_add_gtest_suites target)
  cmake_parse_arguments(ARG "" "TIMEOUT" "LABELS;INPUTS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake)
  file(GENERATE OUTPUT ${script} CONTENT
"set(ZENTRO_SUITES_EXECUTABLE [==[$<TARGET_FILE:${target}>]==])
set(ZENTRO_SUITES_WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(ZENTRO_SUITES_OUTPUT [==[${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake]==])
set(ZENTRO_SUITES_LABELS [==[${ARG_LABELS}]==])
set(ZENTRO_SUITES_TIMEOUT ${ARG_TIMEOUT})
set(ZENTRO_SUITES_INPUTS [==[${ARG_INPUTS}]==])
include([==[${PROJECT_SOURCE_DIR}/cmake/GTestSuites.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# Adds a test program to the aggregate targets that the sanitizer runs build.
function(zentro_collect_sanitized_test name labels)
  if("core" IN_LIST labels)
    set_property(GLOBAL APPEND PROPERTY ZENTRO_CORE_TESTS ${name})
  endif()
  if("mono-sanitized" IN_LIST labels)
    set_property(GLOBAL APPEND PROPERTY ZENTRO_SANITIZED_SCRIPT_TESTS ${name})
  endif()
endfunction()

# zentro_localize_path_definitions(): called once after every target is defined. A definition
# whose value is a path in the checkout or the build folder (ZENTRO_TEST_BUNDLE="/.../MainBundle")
# differs between clones, so every file compiled with it misses the compiler cache of another
# clone. Such definitions move from their target to the target's source files that name the
# macro (a header that names it must leave that to the source file that includes it).
function(zentro_localize_path_definitions)
  set(dirs ${PROJECT_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY)$")
        continue()
      endif()
      get_target_property(definitions ${target} COMPILE_DEFINITIONS)
      if(NOT definitions)
        continue()
      endif()
      get_target_property(sources ${target} SOURCES)
      get_target_property(source_dir ${target} SOURCE_DIR)
      set(kept "")
      foreach(definition IN LISTS definitions)
        string(FIND "${definition}" "${PROJECT_SOURCE_DIR}" in_source)
        string(FIND "${definition}" "${CMAKE_BINARY_DIR}" in_build)
        set(macro "")
        if(definition MATCHES "^([A-Za-z_][A-Za-z0-9_]*)=")
          set(macro ${CMAKE_MATCH_1})
        endif()
        if(macro STREQUAL "" OR definition MATCHES "[$<>,;]" OR (in_source EQUAL -1 AND in_build EQUAL -1))
          list(APPEND kept "${definition}")
          continue()
        endif()
        foreach(source IN LISTS sources)
          get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
          if(NOT path MATCHES "\\.(c|cc|cpp|cxx)$" OR NOT EXISTS ${path})
            continue()
          endif()
          file(READ ${path} text)
          string(FIND "${text}" "${macro}" used)
          if(NOT used EQUAL -1)
            set_property(SOURCE ${path} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_DEFINITIONS
                         "$<$<STREQUAL:$<TARGET_PROPERTY:NAME>,${target}>:${definition}>")
          endif()
        endforeach()
      endforeach()
      set_target_properties(${target} PROPERTIES COMPILE_DEFINITIONS "${kept}")
    endforeach()
  endwhile()
endfunction()
