# cmake -D ROOT=<repository> -D WORK=<scratch folder> -P test_suites_listing_test.cmake
# The listing that turns a test binary's --gtest_list_tests into CTest entries
# (cmake/VelTestSuites.cmake): a suite it misses or names wrong is a suite whose cases never
# run, and nothing else would notice. A stand-in binary prints what GoogleTest prints.
cmake_minimum_required(VERSION 3.25)
include(${ROOT}/cmake/VelTestSuites.cmake)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(binary ${WORK}/fake_test)
set(list_file ${WORK}/fake_test_suites.cmake)

# <listing> is what the stand-in prints; it counts its runs in ${WORK}/runs.
function(write_binary listing status)
  file(WRITE ${WORK}/listing.txt "${listing}")
  file(WRITE ${binary}
    "#!/bin/sh\necho run >> '${WORK}/runs'\ncat '${WORK}/listing.txt'\nexit ${status}\n")
  file(CHMOD ${binary} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endfunction()

function(expect what actual expected)
  if(NOT "${actual}" STREQUAL "${expected}")
    message(FATAL_ERROR "${what}:\n  got      [${actual}]\n  expected [${expected}]")
  endif()
endfunction()

function(list_and_expect what names filters disabled)
  vel_list_test_suites(n f d failed BINARY ${binary} WORKING_DIRECTORY ${WORK}
    LIST_FILE ${list_file} INCLUDE_FILE ${CMAKE_CURRENT_LIST_FILE})
  expect("${what}: failed" "${failed}" FALSE)
  expect("${what}: names" "${n}" "${names}")
  expect("${what}: filters" "${f}" "${filters}")
  expect("${what}: disabled" "${d}" "${disabled}")
endfunction()

function(runs_so_far out)
  file(STRINGS ${WORK}/runs lines)
  list(LENGTH lines count)
  set(${out} ${count} PARENT_SCOPE)
endfunction()

# Every shape GoogleTest lists, with parameters holding what a CMake list would split or join
# on, after a line of the binary's own that is no test.
write_binary([==[Running main() from gtest_main.cc [settings; unclosed
PartyRegisterTest.
  ChecksBeforeSaving
  DISABLED_NotYet
Kinds/TableSearchTest.
  Equality/MEMORY  # GetParam() = "a;b[c"
  Equality/TEMP  # GetParam() = ]x\
TypedCodec/0.  # TypeParam = std::map<int, std::vector<char> >
  RoundTrips
TypedCodec/1.  # TypeParam = long
  RoundTrips
Sizes/TypedPages/0.  # TypeParam = int
  Fit
DISABLED_Slow.
  Everything
OnlyDisabledCases.
  DISABLED_A
  Some/DISABLED_B
Last.
  One
]==] 0)
set(names PartyRegisterTest Kinds/TableSearchTest TypedCodec Sizes/TypedPages DISABLED_Slow
          OnlyDisabledCases Last)
set(filters PartyRegisterTest.* Kinds/TableSearchTest.* TypedCodec/0.*:TypedCodec/1.*
            Sizes/TypedPages/0.* DISABLED_Slow.* OnlyDisabledCases.* Last.*)
set(disabled FALSE FALSE FALSE FALSE TRUE TRUE FALSE)
list_and_expect("every shape" "${names}" "${filters}" "${disabled}")
runs_so_far(runs)
expect("listed once" "${runs}" 1)

# Kept while the binary is older than the list; listed again once it is built again.
list_and_expect("kept" "${names}" "${filters}" "${disabled}")
runs_so_far(runs)
expect("not listed again" "${runs}" 1)
write_binary("Rebuilt.\n  Alone\n" 0)
execute_process(COMMAND touch -d "+1 minute" ${binary})
list_and_expect("rebuilt" "Rebuilt" "Rebuilt.*" "FALSE")
runs_so_far(runs)
expect("listed after the build" "${runs}" 2)

# A binary that cannot list its tests: reported, and no list is kept for the next start.
write_binary("Half.\n  Listed\n" 1)
execute_process(COMMAND touch -d "+2 minutes" ${binary})
vel_list_test_suites(n f d failed BINARY ${binary} WORKING_DIRECTORY ${WORK}
  LIST_FILE ${list_file} INCLUDE_FILE ${CMAKE_CURRENT_LIST_FILE})
expect("failed listing" "${failed}" TRUE)
expect("failed listing: names" "${n}" "")
if(EXISTS ${list_file})
  message(FATAL_ERROR "a failed listing left ${list_file}")
endif()

message("the suite listing names every suite of every shape")
