# Read by ctest, not by the configure: the include file vel_test writes for each test binary
# calls vel_list_test_suites when ctest starts, so a binary is listed as it is now built, and
# a binary that cannot list its tests fails as a test (with its output) instead of breaking
# the build.
#
# A binary's suites are the groups of its test cases that run in one process: a plain or
# fixture suite ("PartyRegisterTest."), a value-parameterized one under its prefix
# ("Kinds/TableSearchTest.", cases "Name/0"), and a typed suite whose types GoogleTest lists
# as suites of their own ("TypedTest/0.", "TypedTest/1.") gathered under one name without the
# type's number. Each group runs with a filter that names its listed suites exactly.

# ctest reads this without the project's cmake_minimum_required; the functions below keep the
# policies they are defined under (IN_LIST, ZIP_LISTS).
cmake_policy(VERSION 3.25)

# vel_list_test_suites(<names var> <filters var> <disabled var> <failed var>
#                      BINARY <file> WORKING_DIRECTORY <dir> LIST_FILE <file>
#                      INCLUDE_FILE <file>)
# Sets the three lists of the binary's suites (entry name, --gtest_filter value, whether
# every case of it is disabled) and <failed var> to TRUE when the binary could not list its
# tests. The listing is kept in LIST_FILE and run again only when the binary, the include
# file or this script is newer than it.
function(vel_list_test_suites names_var filters_var disabled_var failed_var)
  cmake_parse_arguments(ARG "" "BINARY;WORKING_DIRECTORY;LIST_FILE;INCLUDE_FILE" "" ${ARGN})
  set(${names_var} "" PARENT_SCOPE)
  set(${filters_var} "" PARENT_SCOPE)
  set(${disabled_var} "" PARENT_SCOPE)
  set(${failed_var} FALSE PARENT_SCOPE)
  set(stale FALSE)
  foreach(source IN ITEMS "${ARG_BINARY}" "${ARG_INCLUDE_FILE}"
                          "${CMAKE_CURRENT_FUNCTION_LIST_FILE}")
    if(NOT EXISTS "${ARG_LIST_FILE}" OR NOT "${ARG_LIST_FILE}" IS_NEWER_THAN "${source}")
      set(stale TRUE)
    endif()
  endforeach()
  if(stale)
    file(REMOVE "${ARG_LIST_FILE}")
    execute_process(COMMAND "${ARG_BINARY}" --gtest_list_tests
      WORKING_DIRECTORY "${ARG_WORKING_DIRECTORY}"
      TIMEOUT 120
      RESULT_VARIABLE result
      OUTPUT_VARIABLE output
      ERROR_QUIET)
    if(NOT result EQUAL 0)
      set(${failed_var} TRUE PARENT_SCOPE)
      return()
    endif()
    _vel_parse_test_list("${output}" names filters disabled)
    file(WRITE "${ARG_LIST_FILE}.part"
      "set(vel_listed_names [==[${names}]==])\n"
      "set(vel_listed_filters [==[${filters}]==])\n"
      "set(vel_listed_disabled [==[${disabled}]==])\n")
    # Renamed into place whole: an interrupted listing leaves no half list behind.
    file(RENAME "${ARG_LIST_FILE}.part" "${ARG_LIST_FILE}")
  endif()
  include("${ARG_LIST_FILE}")
  set(${names_var} "${vel_listed_names}" PARENT_SCOPE)
  set(${filters_var} "${vel_listed_filters}" PARENT_SCOPE)
  set(${disabled_var} "${vel_listed_disabled}" PARENT_SCOPE)
endfunction()

# The output of --gtest_list_tests: a suite line ("Suite." or "Suite/0.  # TypeParam = …")
# followed by its cases, two spaces in ("Case" or "Case/0  # GetParam() = …"). Anything else
# a binary prints there is not a test and is passed over.
function(_vel_parse_test_list output names_var filters_var disabled_var)
  # The printed parameters and types may hold anything, brackets and semicolons included,
  # which a CMake list would split or join; names never do, so the comments go first.
  string(REGEX REPLACE "[ \t]+#[^\n]*" "" output "${output}")
  string(REGEX REPLACE "[][;\\]" "_" output "${output}")
  string(REPLACE "\n" ";" lines "${output}")
  set(groups "")
  set(suite "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Za-z0-9_/]+)\\.$")
      set(suite "${CMAKE_MATCH_1}")
      # A typed suite is listed once per type, "Suite/0", "Suite/1": one entry for all.
      string(REGEX REPLACE "/[0-9]+$" "" group "${suite}")
      list(FIND groups "${group}" key)
      if(key EQUAL -1)
        list(LENGTH groups key)
        list(APPEND groups "${group}")
        set(filter_${key} "")
        set(enabled_${key} FALSE)
      endif()
      if(NOT "${suite}.*" IN_LIST filter_${key})
        list(APPEND filter_${key} "${suite}.*")
      endif()
    elseif(suite AND line MATCHES "^  ([A-Za-z0-9_/]+)$")
      set(case "${CMAKE_MATCH_1}")
      # GoogleTest's own rule: a case is disabled when its suite's or its own name, or a
      # part of it after a slash, starts with DISABLED_.
      if(NOT suite MATCHES "(^|/)DISABLED_" AND NOT case MATCHES "(^|/)DISABLED_")
        set(enabled_${key} TRUE)
      endif()
    endif()
  endforeach()
  set(filters "")
  set(disabled "")
  foreach(group IN LISTS groups)
    list(FIND groups "${group}" key)
    list(JOIN filter_${key} ":" filter)
    list(APPEND filters "${filter}")
    if(enabled_${key})
      list(APPEND disabled FALSE)
    else()
      list(APPEND disabled TRUE)
    endif()
  endforeach()
  set(${names_var} "${groups}" PARENT_SCOPE)
  set(${filters_var} "${filters}" PARENT_SCOPE)
  set(${disabled_var} "${disabled}" PARENT_SCOPE)
endfunction()
