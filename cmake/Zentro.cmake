# Shared build rules: every engine folder is one static library, every test folder one
# GoogleTest executable registered with CTest.

set(ZENTRO_WARNINGS -Wall -Wextra)
# Reports name project-relative source files. A compiler launcher that rewrites absolute paths
# to paths relative to the build folder (ccache with a base folder) hands the compiler
# "../Runtime/..." instead, so that prefix is mapped away too.
add_compile_options(-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)
file(RELATIVE_PATH _zentro_source_from_build ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR})
string(REGEX REPLACE "/$" "" _zentro_source_from_build "${_zentro_source_from_build}")
if(_zentro_source_from_build)
  add_compile_options(-fmacro-prefix-map=${_zentro_source_from_build}/=)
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

# zentro_test(<name> SOURCES <files...> DEPENDS <targets...> [LABELS <labels...>])
# Builds one GoogleTest executable and registers each of its tests with CTest. Executables
# labelled "core" also run under the sanitizers (target zentro_core_tests, ctest -L core), and so do
# the script-host programs labelled "mono-sanitized" (target zentro_sanitized_script_tests, ctest -L
# sanitized; ctest -L mono takes them too). One label each: the discovered tests take one word.
function(zentro_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(${name} PRIVATE ${ZENTRO_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gtest_main)
  set(labels ${ARG_LABELS})
  if(NOT labels)
    set(labels none)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 300 LABELS "${labels}")
  zentro_collect_sanitized_test(${name} "${ARG_LABELS}")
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
