# vel_library(<name> [QT] [DEPS <targets or libraries>...])
# Builds every .cpp of the calling folder into one static library. Headers are included
# from the repository root ("engine/core/base/vel_exception.h"). QT turns on moc, uic and
# rcc for the folder (its headers and .ui forms are picked up beside the sources).
function(vel_library name)
  cmake_parse_arguments(ARG "QT" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(ARG_QT)
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    file(GLOB forms CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.ui)
    file(GLOB resources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
    list(APPEND sources ${headers} ${forms} ${resources})
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON AUTOUIC ON AUTORCC ON)
  endif()
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
endfunction()

# vel_test_target(<label> <target>)
# Notes that the tests of <label> run <target>, so scripts/test.sh -L <label> builds only
# the targets that label needs (vel_test notes its own binary; a plain add_test that runs
# another target, such as the program, notes that target itself).
function(vel_test_target label target)
  set_property(GLOBAL APPEND PROPERTY VEL_TEST_TARGETS "${label} ${target}")
endfunction()

# vel_write_test_targets(<file>)
# Writes the notes above, one "label target" a line, for scripts/test.sh.
function(vel_write_test_targets file)
  get_property(lines GLOBAL PROPERTY VEL_TEST_TARGETS)
  list(JOIN lines "\n" text)
  file(CONFIGURE OUTPUT ${file} CONTENT "${text}\n" @ONLY)
endfunction()

# Test sources that compile on their own, outside their binary's batches: zbar's C++
# headers break after zxing-cpp's error macros (UnsupportedError and the like).
set(VEL_TEST_SOURCES_ALONE zbar_reader.cpp)

# Test sources whose own code must stay under the sanitizers: they reach memory the engine
# lends or frees through inline code of its headers (record loans, page pins), so a write
# into a dead cursor or a read of a freed page happens in the test's own object. Each
# compiles on its own, instrumented, outside its binary's batches.
set(VEL_TEST_SOURCES_SANITIZED record_buffer_test.cpp page_manager_test.cpp)

# vel_test(<name> LABEL <label> [QT] SOURCES <files>... [DEPS <targets>...]
#          [FIXTURES <ctest fixtures>...] [SERIAL])
# One GoogleTest binary; each of its suites is a CTest entry, <name>.<Suite>, that runs the
# suite's cases in one process (listed when ctest runs), all under the area label. QT turns
# on moc for the test's own sources and runs it on the offscreen platform with a main that
# makes the QApplication first (tests/support/qt_test_main.cpp). FIXTURES names CTest
# fixtures (a server the tests talk to) that ctest sets up before these tests and cleans up
# after them; the tests of one fixture never run at the same time. SERIAL runs each suite
# with no other test beside it: for tests of several processes contending for one file's
# locks, whose waits a loaded machine stretches past their bounds.
function(vel_test name)
  cmake_parse_arguments(ARG "QT;SERIAL" "LABEL" "SOURCES;DEPS;FIXTURES" ${ARGN})
  if(ARG_QT)
    list(APPEND ARG_SOURCES ${PROJECT_SOURCE_DIR}/tests/support/qt_test_main.cpp)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  vel_test_target(${ARG_LABEL} ${name})
  # The sources of a binary compile together, eight at a time: GoogleTest's and Qt's headers
  # are read once per batch instead of once per source (a quarter of the compile time or
  # less). Helpers and constants at file scope need names of their own within a binary.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  # Under the sanitizers the test sources compile without their instrumentation (a third of
  # the CPU of a compile): the libraries under test keep it, every binary links the
  # runtimes, so a heap overflow or a use after free in the program's code is still caught
  # and leaks are still found. What is lost is the watch over the test's own code and the
  # inline code of headers compiled into it: sources that need that are listed above.
  get_target_property(options ${name} COMPILE_OPTIONS)
  set(sanitize ${options})
  list(FILTER sanitize INCLUDE REGEX "^-f(no-)?sanitize")
  list(FILTER options EXCLUDE REGEX "^-f(no-)?sanitize")
  set_target_properties(${name} PROPERTIES COMPILE_OPTIONS "${options}")
  foreach(source IN LISTS ARG_SOURCES)
    get_filename_component(file ${source} NAME)
    if(file IN_LIST VEL_TEST_SOURCES_ALONE)
      set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
    if(sanitize AND file IN_LIST VEL_TEST_SOURCES_SANITIZED)
      # A source with options of its own compiles outside the batches.
      set_source_files_properties(${source} PROPERTIES COMPILE_OPTIONS "${sanitize}")
    endif()
  endforeach()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON AUTOUIC ON AUTORCC ON)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} toolkit_forms GTest::gtest GTest::gmock
                          Qt6::Widgets)
  else()
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  endif()
  # A suite runs its cases one after another in one process: the longest, the printed-page
  # overlap table, takes about five minutes under the sanitizers on a quiet machine and more
  # on a loaded one; twice that and more is still a bound on a hang.
  set(properties " LABELS [==[${ARG_LABEL}]==] TIMEOUT 1800")
  string(APPEND properties " WORKING_DIRECTORY [==[${CMAKE_CURRENT_SOURCE_DIR}]==]")
  if(ARG_QT)
    # Qt makes its runtime folder in the temporary folder when none is set; tests leave
    # nothing there, so it goes in the build.
    string(APPEND properties
      " ENVIRONMENT [==[QT_QPA_PLATFORM=offscreen;XDG_RUNTIME_DIR=${VEL_TEST_RUNTIME_DIR}]==]")
  endif()
  if(ARG_FIXTURES)
    # One server for all of them: its tests share its tables, so they run one at a time.
    string(APPEND properties
      " FIXTURES_REQUIRED [==[${ARG_FIXTURES}]==] RESOURCE_LOCK [==[${ARG_FIXTURES}]==]")
  endif()
  if(ARG_SERIAL)
    string(APPEND properties " RUN_SERIAL TRUE")
  endif()
  # One entry per GoogleTest suite, listed when ctest runs (cmake/VelTestSuites.cmake): a
  # process per suite rather than per case, as each start of a sanitized binary costs a
  # quarter of a second, with a QApplication up to a second. A binary that cannot list its
  # tests gets an entry that lists them again and fails with its output; one not built (a
  # label's run builds only its own binaries) gets the placeholder ctest reports as not run.
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${name}")
  # The listing starts the binary outside the tests' own environment: a Qt test's
  # application makes its runtime folder then too.
  file(GENERATE OUTPUT "${base}_suites_include.cmake" CONTENT
"set(ENV{XDG_RUNTIME_DIR} [==[${VEL_TEST_RUNTIME_DIR}]==])
set(vel_binary [==[$<TARGET_FILE:${name}>]==])
if(EXISTS \"\${vel_binary}\")
  include([==[${PROJECT_SOURCE_DIR}/cmake/VelTestSuites.cmake]==])
  vel_list_test_suites(vel_names vel_filters vel_disabled vel_failed
    BINARY \"\${vel_binary}\"
    WORKING_DIRECTORY [==[${CMAKE_CURRENT_SOURCE_DIR}]==]
    LIST_FILE [==[${base}_suites.cmake]==]
    INCLUDE_FILE \"\${CMAKE_CURRENT_LIST_FILE}\")
  if(vel_failed)
    add_test([==[${name}.ListTests]==] \"\${vel_binary}\" --gtest_list_tests)
    set_tests_properties([==[${name}.ListTests]==] PROPERTIES${properties})
  endif()
  foreach(vel_suite vel_filter vel_off IN ZIP_LISTS vel_names vel_filters vel_disabled)
    add_test(\"${name}.\${vel_suite}\" \"\${vel_binary}\" \"--gtest_filter=\${vel_filter}\")
    set_tests_properties(\"${name}.\${vel_suite}\" PROPERTIES${properties} DISABLED \${vel_off})
  endforeach()
else()
  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_suites_include.cmake")
endfunction()

# vel_bench(<name> SOURCES <files>... [DEPS <targets>...])
function(vel_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
endfunction()
