# Run by ctest (a test include file of zentro_add_gtest_suites): lists the suites of one GoogleTest
# program and registers one test per suite. The list is kept next to the program and made again
# only when the program, or a file it reads its tests from (ZENTRO_SUITES_INPUTS: a managed test
# assembly), is newer. Inputs: ZENTRO_SUITES_EXECUTABLE, _WORKING_DIRECTORY, _OUTPUT, _LABELS,
# _TIMEOUT, _INPUTS.

if(NOT EXISTS "${ZENTRO_SUITES_EXECUTABLE}")
  # Not built: one test that fails and says so, as gtest_discover_tests does.
  get_filename_component(_zentro_name "${ZENTRO_SUITES_EXECUTABLE}" NAME)
  add_test("${_zentro_name}_NOT_BUILT" "${_zentro_name}_NOT_BUILT")
  return()
endif()

set(_zentro_stale FALSE)
if(NOT EXISTS "${ZENTRO_SUITES_OUTPUT}" OR "${ZENTRO_SUITES_EXECUTABLE}" IS_NEWER_THAN "${ZENTRO_SUITES_OUTPUT}")
  set(_zentro_stale TRUE)
endif()
foreach(_zentro_input IN LISTS ZENTRO_SUITES_INPUTS)
  if(EXISTS "${_zentro_input}" AND "${_zentro_input}" IS_NEWER_THAN "${ZENTRO_SUITES_OUTPUT}")
    set(_zentro_stale TRUE)
  endif()
endforeach()
if(_zentro_stale)
  execute_process(
    COMMAND "${ZENTRO_SUITES_EXECUTABLE}" --gtest_list_tests
    WORKING_DIRECTORY "${ZENTRO_SUITES_WORKING_DIRECTORY}"
    TIMEOUT 60
    OUTPUT_VARIABLE _zentro_list
    ERROR_VARIABLE _zentro_errors
    RESULT_VARIABLE _zentro_result)
  if(NOT _zentro_result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${ZENTRO_SUITES_EXECUTABLE} failed (${_zentro_result}):\n"
                        "${_zentro_list}${_zentro_errors}")
  endif()

  # "Suite.   # TypeParam = ..." starts a suite, "  Case   # GetParam() = ..." is one of its tests;
  # other lines (what a program prints before it lists) end a suite. A skipped test passes within
  # its suite (no skip expression: it would hide a failing neighbour).
  set(_zentro_script "")
  string(REPLACE ";" "\\;" _zentro_list "${_zentro_list}")
  string(REPLACE "\n" ";" _zentro_lines "${_zentro_list}")
  set(_zentro_suite "")
  set(_zentro_cases 0)
  foreach(_zentro_line IN LISTS _zentro_lines ITEMS "(end)")
    if(_zentro_line MATCHES "^  ")
      math(EXPR _zentro_cases "${_zentro_cases} + 1")
      continue()
    endif()
    if(NOT _zentro_suite STREQUAL "" AND _zentro_cases GREATER 0)
      set(_zentro_test "[==[${_zentro_suite}]==]")
      string(APPEND _zentro_script
        "add_test(${_zentro_test} [==[${ZENTRO_SUITES_EXECUTABLE}]==] [==[--gtest_filter=${_zentro_suite}.*]==])\n"
        "set_tests_properties(${_zentro_test} PROPERTIES WORKING_DIRECTORY [==[${ZENTRO_SUITES_WORKING_DIRECTORY}]==]"
        " LABELS [==[${ZENTRO_SUITES_LABELS}]==] TIMEOUT ${ZENTRO_SUITES_TIMEOUT})\n")
    endif()
    set(_zentro_suite "")
    set(_zentro_cases 0)
    if(_zentro_line MATCHES "^([^ #]+)\\.( +#.*)?$")
      set(_zentro_suite "${CMAKE_MATCH_1}")
      if(_zentro_suite MATCHES "^DISABLED_")
        set(_zentro_suite "")
      endif()
    endif()
  endforeach()
  file(WRITE "${ZENTRO_SUITES_OUTPUT}" "${_zentro_script}")
endif()

include("${ZENTRO_SUITES_OUTPUT}")
