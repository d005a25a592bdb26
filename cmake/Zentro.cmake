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

# A faster linker when one is installed: the build links dozens of static test programs, and one
# engine file changed relinks most of them. ZENTRO_LINKER=auto takes mold, then lld (both link what
# GNU ld links here, sanitizer and fuzzer runtimes included), else the compiler's default linker.
set(_zentro_linker "${ZENTRO_LINKER}")
if(_zentro_linker STREQUAL "auto")
  set(_zentro_linker "")
  foreach(candidate mold lld)
    find_program(ZENTRO_LD_${candidate} ld.${candidate})
    if(ZENTRO_LD_${candidate})
      set(_zentro_linker ${candidate})
      break()
    endif()
  endforeach()
endif()
if(_zentro_linker AND NOT _zentro_linker STREQUAL "default")
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_LINK_OPTIONS -fuse-ld=${_zentro_linker})
  check_cxx_source_compiles("int main() { return 0; }" ZENTRO_LINKER_WORKS_${_zentro_linker})
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(ZENTRO_LINKER_WORKS_${_zentro_linker})
    add_link_options(-fuse-ld=${_zentro_linker})
    message(STATUS "Linking with ${_zentro_linker}")
  else()
    message(STATUS "The compiler cannot link with ${_zentro_linker}: its default linker is used")
  endif()
endif()

# Thin archives: an engine library lists its object files instead of holding a copy of them, so
# making one (dozens per build, every one again in a new clone) writes a few hundred bytes, not
# megabytes of objects with their debug information. GNU ar and llvm-ar both make them, and every
# linker used here reads them. GNU ld and lld need the archive's symbol index: the archiver writes
# it as it goes ("s"), so no ranlib runs after it. mold reads every member's symbols itself and
# needs none ("S"); writing it means reading every object's symbol table, most of what making an
# archive costs (90 against 12 ms for the graphics library).
# CMake takes llvm-ar with clang; each of its starts spends about 80 ms loading LLVM, where GNU ar
# (binutils, installed with GCC) makes the same thin archive of these ELF objects in a few.
set(_zentro_archive_index s)
if(_zentro_linker STREQUAL "mold" AND ZENTRO_LINKER_WORKS_mold)
  set(_zentro_archive_index S)
endif()
if(CMAKE_AR MATCHES "llvm-ar")
  find_program(ZENTRO_GNU_AR ar)
  if(ZENTRO_GNU_AR)
    file(REAL_PATH ${ZENTRO_GNU_AR} _zentro_ar_file)
    if(NOT _zentro_ar_file MATCHES "llvm")
      set(CMAKE_AR ${ZENTRO_GNU_AR})
    endif()
  endif()
endif()
foreach(lang C CXX)
  set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qc${_zentro_archive_index} --thin <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> q${_zentro_archive_index} --thin <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_FINISH "")
endforeach()

# Under clang the test programs take the precompiled header through the driver's -include (the
# driver uses <header>.pch next to it), a path ccache sees and makes relative, instead of CMake's
# -Xclang -include-pch with absolute paths ccache cannot read; without the header's timestamp ccache
# caches it. clang writes absolute paths into the header, so its bytes differ between clones: a
# launcher writes a checksum of what it was made from beside it (cmake/pch-checksum-launcher), which
# ccache hashes instead with its pch_external_checksum setting (CCACHE_PCH_EXTSUM, scripts/ccache-env.sh).
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(CMAKE_CXX_COMPILE_OPTIONS_USE_PCH -include <PCH_HEADER>)
  set(ZENTRO_CLANG_PCH_OPTIONS "SHELL:-Xclang -fno-pch-timestamp")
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
  # The instrumentation keeps a pointer in data for every checked global and check site (780,000
  # in the player), each a relocation the loader applies when a position-independent program
  # starts, on pages it then owns. Linked at a fixed address the sanitized programs start without
  # them: the sanitizer pass runs about 4% faster. Only test builds are sanitized.
  if("address" IN_LIST ZENTRO_SANITIZE)
    add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
  endif()
endif()

# zentro_shared_pch(<target> <source> <headers...>): an object library that compiles <source> (no
# code of its own) to make a precompiled header of <headers> that other targets take with
# target_precompile_headers(REUSE_FROM). SDL2's compile flags define _REENTRANT, and a precompiled
# header is refused where a macro it looked at is defined differently; glibc takes it as a POSIX
# level that _GNU_SOURCE (always on in C++) already exceeds, so the header and every user of it
# define it. The header gets a checksum file for ccache to hash instead of the header: clang's holds
# the clone's paths, GCC's is over 100 MB, which every cache hit of a file using it would otherwise
# read whole.
function(zentro_shared_pch target source)
  add_library(${target} OBJECT ${source})
  target_compile_options(${target} PRIVATE ${ZENTRO_WARNINGS})
  target_precompile_headers(${target} PRIVATE ${ARGN})
  target_compile_definitions(${target} PUBLIC _REENTRANT)
  target_compile_options(${target} PRIVATE ${ZENTRO_CLANG_PCH_OPTIONS})
  set(launcher ${PROJECT_SOURCE_DIR}/cmake/pch-checksum-launcher ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR} --)
  get_target_property(cache_launcher ${target} CXX_COMPILER_LAUNCHER)
  if(cache_launcher)
    list(APPEND launcher ${cache_launcher})
  endif()
  set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "${launcher}")
endfunction()

# zentro_use_engine_pch(<target>): the engine's C++ files (libraries, the player, the data builder,
# the benchmarks) take one shared precompiled header of the standard headers they use most
# (ZENTRO_PCH). Those are most of what a file costs to compile: an engine file parses about 50,000
# lines of the standard library around a few thousand of its own. Engine headers stay out, so a
# change to one rebuilds only the files that include it. Every file still includes what it uses;
# the no-pch preset checks that each compiles on its own.
function(zentro_use_engine_pch target)
  if(NOT ZENTRO_PCH)
    return()
  endif()
  if(NOT TARGET zentro_engine_pch)
    zentro_shared_pch(zentro_engine_pch ${PROJECT_SOURCE_DIR}/cmake/EnginePrecompiledHeader.cpp
      <algorithm> <array> <atomic> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring> <deque>
      <functional> <limits> <list> <map> <memory> <mutex> <new> <optional> <set> <string>
      <string_view> <unordered_map> <utility> <vector>)
  endif()
  zentro_reuse_pch(${target} zentro_engine_pch)
endfunction()

# zentro_reuse_pch(<target> <pch target>): <target> takes the header zentro_shared_pch made, with
# the options and the definition it was made with. GCC 12 reports its own false -Warray-bounds and
# -Wstringop-* on inlined std::string copies; the library headers normally keep them quiet, but code
# taken from a precompiled header no longer counts as theirs. The no-pch preset still builds with
# these warnings.
function(zentro_reuse_pch target pch)
  target_precompile_headers(${target} REUSE_FROM ${pch})
  target_compile_options(${target} PRIVATE ${ZENTRO_CLANG_PCH_OPTIONS})
  target_compile_definitions(${target} PRIVATE _REENTRANT)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
  endif()
endfunction()

# zentro_library(<name> SOURCES <files...> [DEPENDS <targets...>])
# A static engine library rooted at the repository for its includes; DEPENDS are linked PUBLIC, so
# whatever links the library links them too (the engine's headers include their dependencies').
function(zentro_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "zentro_library(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS} (it takes SOURCES and DEPENDS)")
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${ZENTRO_WARNINGS})
  if(ARG_DEPENDS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
  endif()
  zentro_use_engine_pch(${name})
endfunction()

# Test programs share one precompiled header (ZENTRO_PCH): GoogleTest and the standard headers
# most test files include, parsed once per build folder instead of once per file. Engine headers
# are left out: they cost little to parse next to these, and a change to one would rebuild every
# test file. Every file still includes what it uses; configure with ZENTRO_PCH=OFF (preset
# "no-pch") to check that each compiles on its own.
# The test programs' own files also take ZENTRO_TEST_OPTIMIZATION (-O0 in the default preset):
# their cost is code generation for the test bodies, about 40% less unoptimised than at -O1, while
# the engine libraries they test keep the build type's flags. A file whose test needs optimised
# code keeps -O1 (zentro_test_optimized_sources).
# With ZENTRO_TEST_BATCH above 1 (the presets scripts/test uses), a test program's files are compiled
# that many to a translation unit (zentro_batch_test_sources): the inline code of GoogleTest, the
# standard library and the engine headers they share is generated once per batch instead of once per
# file. The no-pch preset compiles every file on its own.
function(zentro_use_test_pch name)
  target_compile_options(${name} PRIVATE ${ZENTRO_TEST_OPTIMIZATION})
  if(ZENTRO_TEST_BATCH GREATER 1)
    set_property(GLOBAL APPEND PROPERTY ZENTRO_BATCHED_TARGETS ${name})
    # GCC takes the batched files for headers and reports every fixture of an anonymous namespace
    # as a base "whose type uses the anonymous namespace"; each file alone (no-pch preset) still
    # gets the warning.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
  if(NOT ZENTRO_PCH)
    return()
  endif()
  if(NOT TARGET zentro_test_pch)
    zentro_shared_pch(zentro_test_pch ${PROJECT_SOURCE_DIR}/tests/support/TestPrecompiledHeader.cpp
      <gtest/gtest.h>
      <algorithm> <cmath> <cstdio> <cstdlib> <cstring> <filesystem> <fstream> <functional> <map>
      <memory> <random> <set> <string> <thread> <vector>)
    target_compile_options(zentro_test_pch PRIVATE ${ZENTRO_TEST_OPTIMIZATION})
    target_link_libraries(zentro_test_pch PRIVATE GTest::gtest)
  endif()
  zentro_reuse_pch(${name} zentro_test_pch)
endfunction()

# zentro_test_optimized_sources(<target> <files...>): files of a test program that stay at -O1
# where ZENTRO_TEST_OPTIMIZATION compiles the others unoptimised. They take no precompiled header
# (GCC refuses one made at another optimisation level) and so compile alone, outside the batches.
function(zentro_test_optimized_sources target)
  if(NOT ZENTRO_TEST_OPTIMIZATION MATCHES "-O0")
    return()
  endif()
  foreach(file IN LISTS ARGN)
    set_property(SOURCE ${file} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS -O1)
    set_property(SOURCE ${file} TARGET_DIRECTORY ${target} PROPERTY SKIP_PRECOMPILE_HEADERS ON)
  endforeach()
endfunction()

# zentro_test(<name> SOURCES <files...> DEPENDS <targets...> [LABELS <labels...>] [COST <seconds>]
#             [ONE_PROCESS_PER_TEST])
# Builds one GoogleTest executable and registers it with CTest: the whole program as one CTest test
# (zentro_add_gtest_program, with the COST given), or one per test with ONE_PROCESS_PER_TEST for
# programs whose tests need a process each. Executables labelled "core" also run under the
# sanitizers (target zentro_core_tests, ctest -L core), and so do the script-host programs labelled
# "mono-sanitized" (target zentro_sanitized_script_tests, ctest -L sanitized; ctest -L mono takes
# them too). One label each: the registered tests take one word.
function(zentro_test name)
  cmake_parse_arguments(ARG "ONE_PROCESS_PER_TEST" "COST" "SOURCES;DEPENDS;LABELS" ${ARGN})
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
    zentro_add_gtest_program(${name} LABELS "${labels}" COST "${ARG_COST}")
  endif()
  zentro_collect_sanitized_test(${name} "${ARG_LABELS}")
endfunction()

# zentro_add_gtest_program(<target> [LABELS <labels...>] [TIMEOUT <seconds>] [COST <seconds>])
# Registers the GoogleTest program <target> as one CTest test of the same name, run in its build
# folder. Most of what a test program costs is its start (a managed runtime, an EGL display, a
# sanitizer's shadow memory and leak check), so it starts once for all its tests; nothing needs
# listing before ctest runs. CTest prints a failing program's output, in which GoogleTest names
# each failed test; --gtest_filter on the program runs single suites or tests. COST, about the
# seconds the slower of its optimised and sanitized runs takes, makes ctest start a long program
# early: a new build folder has no record of earlier runs, and one started last ends its phase alone.
function(zentro_add_gtest_program target)
  cmake_parse_arguments(ARG "" "TIMEOUT;COST" "LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_test(NAME ${target} COMMAND ${target} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${target} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT})
  if(ARG_COST)
    set_tests_properties(${target} PROPERTIES COST ${ARG_COST})
  endif()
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
# differs between clones, so every file compiled with it would miss the compiler cache of another
# clone. A quoted path leaves the command lines: it is defined once in a small generated file of its
# target (zentro_paths/<target>.cpp, `extern "C" const char zentro_path_<target>_<macro>[]`), and the
# target's source files that name the macro include a generated header (-include, after any
# precompiled header) that declares the array and defines the macro as its name. The header is the
# same in every clone, so only the generated file, a few lines, compiles again. The macro is then an
# array rather than a literal: it cannot be pasted beside another literal. Any other definition that
# holds such a path moves to the source files that name it. (A header that names the macro leaves
# that to the source file that includes it.)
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
      string(MAKE_C_IDENTIFIER ${target} symbol_prefix)
      set(symbol_prefix zentro_path_${symbol_prefix})
      set(header ${CMAKE_BINARY_DIR}/zentro_paths/${target}.h)
      set(header_text "")
      set(array_text "")
      set(kept "")
      foreach(definition IN LISTS definitions)
        string(FIND "${definition}" "${PROJECT_SOURCE_DIR}" in_source)
        string(FIND "${definition}" "${CMAKE_BINARY_DIR}" in_build)
        set(macro "")
        set(value "")
        if(definition MATCHES "^([A-Za-z_][A-Za-z0-9_]*)=(.*)$")
          set(macro ${CMAKE_MATCH_1})
          set(value "${CMAKE_MATCH_2}")
        endif()
        if(macro STREQUAL "" OR definition MATCHES "[$<>,;]" OR (in_source EQUAL -1 AND in_build EQUAL -1))
          list(APPEND kept "${definition}")
          continue()
        endif()
        set(per_source_definition "${definition}")
        if(value MATCHES "^\"[^\"\\]*\"$")
          string(APPEND header_text "extern \"C\" const char ${symbol_prefix}_${macro}[];\n#define ${macro} ${symbol_prefix}_${macro}\n")
          string(APPEND array_text "extern \"C\" const char ${symbol_prefix}_${macro}[] = ${value};\n")
          set(per_source_definition "")
        endif()
        foreach(source IN LISTS sources)
          get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
          if(NOT path MATCHES "\\.(c|cc|cpp|cxx)$" OR NOT EXISTS ${path})
            continue()
          endif()
          file(READ ${path} text)
          string(FIND "${text}" "${macro}" used)
          if(used EQUAL -1)
            continue()
          endif()
          if(per_source_definition)
            set_property(SOURCE ${path} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_DEFINITIONS
                         "$<$<STREQUAL:$<TARGET_PROPERTY:NAME>,${target}>:${per_source_definition}>")
          else()
            set_property(SOURCE ${path} TARGET_DIRECTORY ${target} PROPERTY ${symbol_prefix}_USER ON)
          endif()
        endforeach()
      endforeach()
      if(NOT header_text STREQUAL "")
        file(GENERATE OUTPUT ${header} CONTENT
"// Generated by zentro_localize_path_definitions (cmake/Zentro.cmake): paths of the checkout and
// the build folder that ${target}'s files name, kept off their command lines.
#pragma once
${header_text}")
        set(array_source ${CMAKE_BINARY_DIR}/zentro_paths/${target}.cpp)
        file(GENERATE OUTPUT ${array_source} CONTENT
"// Generated by zentro_localize_path_definitions (cmake/Zentro.cmake).
#include \"${target}.h\"
${array_text}")
        target_sources(${target} PRIVATE ${array_source})
        set_source_files_properties(${array_source} TARGET_DIRECTORY ${target} PROPERTIES
                                    SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON GENERATED ON)
        # A source file's own options come before the target's precompiled header on the command
        # line, and a precompiled header is only used before the first declaration: a file that
        # includes the paths header takes the shared header itself, first, then the paths header.
        set(includes "")
        set(pch_file "")
        get_target_property(pch_from ${target} PRECOMPILE_HEADERS_REUSE_FROM)
        if(pch_from)
          get_target_property(pch_dir ${pch_from} BINARY_DIR)
          set(pch_header ${pch_dir}/CMakeFiles/${pch_from}.dir/cmake_pch.hxx)
          set(pch_file ${pch_header}${CMAKE_PCH_EXTENSION})
          set(includes "${CMAKE_CXX_COMPILE_OPTIONS_INVALID_PCH};-include;${pch_header};")
          string(REPLACE ";" "$<SEMICOLON>" includes "${includes}")
        endif()
        string(APPEND includes "-include$<SEMICOLON>${header}")
        foreach(source IN LISTS sources)
          get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
          get_property(user SOURCE ${path} TARGET_DIRECTORY ${target} PROPERTY ${symbol_prefix}_USER)
          if(user)
            set_property(SOURCE ${path} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS
                         "$<$<STREQUAL:$<TARGET_PROPERTY:NAME>,${target}>:${includes}>")
            if(pch_file)
              set_property(SOURCE ${path} TARGET_DIRECTORY ${target} PROPERTY SKIP_PRECOMPILE_HEADERS ON)
              set_property(SOURCE ${path} TARGET_DIRECTORY ${target} APPEND PROPERTY OBJECT_DEPENDS ${pch_file})
            endif()
          endif()
        endforeach()
      endif()
      set_target_properties(${target} PROPERTIES COMPILE_DEFINITIONS "${kept}")
    endforeach()
  endwhile()
endfunction()

# zentro_batch_test_sources(): called once after zentro_localize_path_definitions. Each test program
# collected by zentro_use_test_pch compiles its own source files ZENTRO_TEST_BATCH to a generated
# file (<build>/zentro_batches/<target>_<n>.cpp) that includes them by their path in the checkout,
# which the include path resolves. (CMake's own unity build names them by absolute path, so its
# batches would miss the compiler cache of every other clone.) A file with compile options,
# definitions or include folders of its own, a generated file and one outside the checkout compile
# alone.
function(zentro_batch_test_sources)
  get_property(targets GLOBAL PROPERTY ZENTRO_BATCHED_TARGETS)
  list(REMOVE_DUPLICATES targets)
  foreach(target IN LISTS targets)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    string(MAKE_C_IDENTIFIER ${target} stem)
    set(kept "")
    set(members "")
    foreach(source IN LISTS sources)
      get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
      file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${path})
      string(FIND "${path}/" "${CMAKE_BINARY_DIR}/" in_build)
      set(alone FALSE)
      if(NOT path MATCHES "\\.(cc|cpp|cxx)$" OR relative MATCHES "^\\.\\./" OR NOT in_build EQUAL -1
         OR NOT EXISTS ${path})
        set(alone TRUE)
      endif()
      foreach(property COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES GENERATED
                       SKIP_UNITY_BUILD_INCLUSION SKIP_PRECOMPILE_HEADERS HEADER_FILE_ONLY)
        get_property(value SOURCE ${path} TARGET_DIRECTORY ${target} PROPERTY ${property})
        if(value)
          set(alone TRUE)
        endif()
      endforeach()
      if(alone)
        list(APPEND kept ${source})
      else()
        list(APPEND members ${relative})
      endif()
    endforeach()
    list(LENGTH members count)
    if(count LESS 2)
      continue()
    endif()
    # Batches of nearly equal size, the files in their listed order.
    math(EXPR batch_count "(${count} + ${ZENTRO_TEST_BATCH} - 1) / ${ZENTRO_TEST_BATCH}")
    set(first 0)
    foreach(index RANGE 1 ${batch_count})
      math(EXPR end "${count} * ${index} / ${batch_count}")
      math(EXPR length "${end} - ${first}")
      list(SUBLIST members ${first} ${length} batch)
      set(first ${end})
      if(length EQUAL 1)
        list(APPEND kept ${PROJECT_SOURCE_DIR}/${batch})
        continue()
      endif()
      set(file ${CMAKE_BINARY_DIR}/zentro_batches/${stem}_${index}.cpp)
      set(text "// Generated by zentro_batch_test_sources (cmake/Zentro.cmake): files of ${target} compiled as one.\n")
      foreach(member IN LISTS batch)
        string(APPEND text "#include \"${member}\"\n")
      endforeach()
      file(GENERATE OUTPUT ${file} CONTENT "${text}")
      list(APPEND kept ${file})
    endforeach()
    set_property(TARGET ${target} PROPERTY SOURCES ${kept})
  endforeach()
endfunction()
