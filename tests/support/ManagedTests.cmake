# zentro_managed_tests(<target> SOURCES <c# files...> [NATIVE_SOURCES <c++ files...>] [LABELS <labels...>]
#                      [REFERENCES <assemblies...>] [COST <seconds>])
# A managed test program: <target>.dll compiled from the C# sources and the test framework against
# the engine assembly, in a bundle of its own, and an executable that runs each [ZentroTests.Test]
# method in the engine host as one GoogleTest test (tests/support/ManagedTestMain.cpp); CTest runs
# the program as one test, one runtime start (zentro_add_gtest_program). REFERENCES are further
# assemblies (with their targets' outputs built first) copied into the bundle beside the engine's
# and loaded by the script manager after the test assembly, so that their script classes can be
# added as components.
function(zentro_managed_tests target)
  cmake_parse_arguments(ARG "" "COST" "SOURCES;NATIVE_SOURCES;LABELS;REFERENCES;REFERENCE_TARGETS" ${ARGN})
  set(bundle ${CMAKE_CURRENT_BINARY_DIR}/${target}Bundle)
  set(managed ${bundle}/Data/Managed)
  zentro_engine_managed_folder(${target}_managed ${managed})
  set(copied_references)
  set(reference_names "")
  foreach(reference ${ARG_REFERENCES})
    get_filename_component(reference_name ${reference} NAME)
    string(APPEND reference_names "\"${reference_name}\", ")
    zentro_copy_assembly(${reference} ${managed} ${ARG_REFERENCE_TARGETS})
    list(APPEND copied_references ${managed}/${reference_name})
  endforeach()
  zentro_csharp_assembly(${target}_assembly
    OUTPUT ${managed}/${target}.dll
    SOURCES ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/managed/ZentroTests.cs
    REFERENCES ${ZENTRO_ENGINE_ASSEMBLY} ${copied_references}
    DEPENDS zentro_engine_assembly ${ARG_REFERENCE_TARGETS})

  # The host (main) and the natives' shared pieces are one library for every program; the program's
  # own file names its bundle.
  if(NOT TARGET zentro_managed_test_main)
    add_library(zentro_managed_test_main STATIC ${PROJECT_SOURCE_DIR}/tests/support/ManagedTestMain.cpp
                                               ${PROJECT_SOURCE_DIR}/tests/support/ManagedTestHost.cpp
                                               ${PROJECT_SOURCE_DIR}/tests/support/ScriptEngineHost.cpp)
    target_include_directories(zentro_managed_test_main PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
    target_compile_options(zentro_managed_test_main PRIVATE ${ZENTRO_WARNINGS})
    target_link_libraries(zentro_managed_test_main PUBLIC zentro_player GTest::gtest)
    zentro_use_test_pch(zentro_managed_test_main)
  endif()
  set(bundle_source ${CMAKE_CURRENT_BINARY_DIR}/${target}Bundle.cpp)
  file(GENERATE OUTPUT ${bundle_source} CONTENT
"// Written by zentro_managed_tests: where this program's bundle and test assembly are.
#include \"support/ManagedTests.h\"

const char* const ManagedTests::kBundle = \"${bundle}\";
const char* const ManagedTests::kAssembly = \"${target}.dll\";
const char* const ManagedTests::kReferences[] = {${reference_names}nullptr};
")
  add_executable(${target} ${bundle_source} ${ARG_NATIVE_SOURCES})
  # It holds the checkout's path, so it misses the cache in every other clone: compiled alone, so
  # that no batch of files around it misses too, and without the precompiled header, which would
  # take longer to load than the file's own two lines.
  set_source_files_properties(${bundle_source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(${target} PRIVATE ${ZENTRO_WARNINGS})
  # The natives may name them too.
  target_compile_definitions(${target} PRIVATE ZENTRO_TEST_BUNDLE="${bundle}" ZENTRO_TEST_ASSEMBLY="${target}.dll")
  target_link_libraries(${target} PRIVATE zentro_managed_test_main zentro_player zentro_native_plugins zentro_mono_leak_suppressions GTest::gtest)
  add_dependencies(${target} ${target}_managed ${target}_assembly)
  # Scripts bind the player's native plug-in functions by name from the executable.
  set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
  zentro_use_test_pch(${target})
  set(labels ${ARG_LABELS})
  if(NOT labels)
    set(labels mono)
  endif()
  zentro_add_gtest_program(${target} LABELS "${labels}" COST "${ARG_COST}")
  zentro_collect_sanitized_test(${target} "${labels}")
endfunction()
