# zentro_managed_tests(<target> SOURCES <c# files...> [NATIVE_SOURCES <c++ files...>] [LABELS <labels...>]
#                      [REFERENCES <assemblies...>])
# A managed test program: <target>.dll compiled from the C# sources and the test framework against
# the engine assembly, in a bundle of its own, and an executable that runs each [ZentroTests.Test]
# method in the engine host as one test (tests/support/ManagedTestMain.cpp). REFERENCES are further
# assemblies (with their targets' outputs built first) copied into the bundle beside the engine's.
function(zentro_managed_tests target)
  cmake_parse_arguments(ARG "" "" "SOURCES;NATIVE_SOURCES;LABELS;REFERENCES;REFERENCE_TARGETS" ${ARGN})
  set(bundle ${CMAKE_CURRENT_BINARY_DIR}/${target}Bundle)
  set(managed ${bundle}/Data/Managed)
  zentro_engine_managed_folder(${target}_managed ${managed})
  set(copied_references)
  foreach(reference ${ARG_REFERENCES})
    get_filename_component(reference_name ${reference} NAME)
    add_custom_command(
      OUTPUT ${managed}/${reference_name}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${managed}
      COMMAND ${CMAKE_COMMAND} -E copy ${reference} ${reference}.mdb ${managed}
      DEPENDS ${reference} ${ARG_REFERENCE_TARGETS}
      VERBATIM)
    list(APPEND copied_references ${managed}/${reference_name})
  endforeach()
  zentro_csharp_assembly(${target}_assembly
    OUTPUT ${managed}/${target}.dll
    SOURCES ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/managed/ZentroTests.cs
    REFERENCES ${ZENTRO_ENGINE_ASSEMBLY} ${copied_references}
    DEPENDS zentro_engine_assembly ${ARG_REFERENCE_TARGETS})

  add_executable(${target} ${PROJECT_SOURCE_DIR}/tests/support/ManagedTestMain.cpp ${ARG_NATIVE_SOURCES})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(${target} PRIVATE ${ZENTRO_WARNINGS})
  target_compile_definitions(${target} PRIVATE ZENTRO_TEST_BUNDLE="${bundle}" ZENTRO_TEST_ASSEMBLY="${target}.dll")
  target_link_libraries(${target} PRIVATE zentro_player zentro_mono_leak_suppressions GTest::gtest)
  add_dependencies(${target} ${target}_managed ${target}_assembly)
  set(labels ${ARG_LABELS})
  if(NOT labels)
    set(labels mono)
  endif()
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 300 LABELS "${labels}")
  zentro_collect_sanitized_test(${target} "${labels}")
endfunction()
