# Tests are Windows programs run under Wine through tools/wine-run.sh, side
# by side in lanes: a lane is a Wine prefix (so a Wine server) and an Xvfb
# display of its own, which ctest hands to one test at a time as the
# resource "lanes". No two tests that run at once share a named object (the
# single-instance mark, the machine-wide printer lock), a simulated printer
# or a display. docs/ARCHITECTURE.md, "Lanes", says how to add a test.

# As many lanes as this machine gives the configure step CPUs (nproc counts
# those that taskset allows); tools/run-tests.sh runs as many tests at once.
execute_process(COMMAND nproc OUTPUT_VARIABLE KDX_LANE_COUNT OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT KDX_LANE_COUNT MATCHES "^[1-9][0-9]*$")
  set(KDX_LANE_COUNT 1)
endif()
set(KDX_LANES ${CMAKE_BINARY_DIR}/lanes)
set(lane_list "")
math(EXPR last_lane "${KDX_LANE_COUNT} - 1")
foreach(lane RANGE ${last_lane})
  string(APPEND lane_list "{\"id\": \"${lane}\", \"slots\": 1}")
  if(NOT lane EQUAL last_lane)
    string(APPEND lane_list ", ")
  endif()
endforeach()
file(CONFIGURE OUTPUT ${KDX_LANES}.json CONTENT
     "{\"version\": {\"major\": 1, \"minor\": 0}, \"local\": [{\"lanes\": [${lane_list}]}]}\n")
# A plain ctest in the build folder finds the lanes here, with no option
# to name them.
set(CTEST_RESOURCE_SPEC_FILE ${KDX_LANES}.json)

set(KDX_TEST_ENVIRONMENT
    KDX_LANES=${KDX_LANES}
    KDX_WINE_TEMPLATE=${CMAKE_BINARY_DIR}/wineprefix
    WINEDEBUG=-all
    WINEDLLOVERRIDES=mscoree,mshtml=
    WINEARCH=${KDX_WINEARCH})

set(GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "Debian's GoogleTest sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(${GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# The lanes are prepared before the first test that needs one and ended
# after the last.
add_test(NAME test_lanes_start
         COMMAND ${CMAKE_SOURCE_DIR}/tools/test-lanes.sh start ${KDX_LANE_COUNT})
add_test(NAME test_lanes_stop
         COMMAND ${CMAKE_SOURCE_DIR}/tools/test-lanes.sh stop)
set_tests_properties(test_lanes_start PROPERTIES FIXTURES_SETUP test_lanes
                     ENVIRONMENT "${KDX_TEST_ENVIRONMENT}" TIMEOUT 300)
set_tests_properties(test_lanes_stop PROPERTIES FIXTURES_CLEANUP test_lanes
                     ENVIRONMENT "${KDX_TEST_ENVIRONMENT}" TIMEOUT 60)

# Every entry stays under 60 s (a longer program is split into shards); the
# limit here only ends a test that hangs.
set(KDX_LANE_TEST_TIMEOUT 300)

# add_lane_test(NAME COMMAND command... [ENVIRONMENT var=value...]
#               [FIXTURES_REQUIRED fixture...])
# One ctest entry that runs COMMAND on the build machine in a lane of its
# own, through tools/in-lane.sh: WINEPREFIX and DISPLAY are the lane's.
# A Windows program goes through tools/wine-run.sh.
function(add_lane_test name)
  cmake_parse_arguments(ARG "" "" "COMMAND;ENVIRONMENT;FIXTURES_REQUIRED" ${ARGN})
  add_test(NAME ${name} COMMAND ${CMAKE_SOURCE_DIR}/tools/in-lane.sh ${ARG_COMMAND})
  set(environment ${KDX_TEST_ENVIRONMENT} ${ARG_ENVIRONMENT})
  set(fixtures test_lanes ${ARG_FIXTURES_REQUIRED})
  set_tests_properties(${name} PROPERTIES
      RESOURCE_GROUPS lanes:1
      FIXTURES_REQUIRED "${fixtures}"
      ENVIRONMENT "${environment}"
      TIMEOUT ${KDX_LANE_TEST_TIMEOUT})
endfunction()

# add_wine_test(NAME SOURCES src... [LIBS lib...] [SHARDS n])
# Builds a GoogleTest program and runs it under Wine in a lane. With SHARDS,
# the program runs as n entries NAME_1_of_n ... NAME_n_of_n, side by side in
# lanes of their own, each with every n-th case (GoogleTest's sharding); a
# program whose cases take more than about 30 s together is split so.
function(add_wine_test name)
  cmake_parse_arguments(ARG "" "SHARDS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} gmock gtest_main)
  set(command ${CMAKE_SOURCE_DIR}/tools/wine-run.sh $<TARGET_FILE:${name}> --gtest_color=no)
  if(NOT ARG_SHARDS OR ARG_SHARDS EQUAL 1)
    add_lane_test(${name} COMMAND ${command})
    return()
  endif()
  math(EXPR last_shard "${ARG_SHARDS} - 1")
  foreach(index RANGE ${last_shard})
    math(EXPR number "${index} + 1")
    add_lane_test(${name}_${number}_of_${ARG_SHARDS}
        COMMAND ${command}
        ENVIRONMENT GTEST_TOTAL_SHARDS=${ARG_SHARDS} GTEST_SHARD_INDEX=${index})
  endforeach()
endfunction()

# add_build_machine_test(NAME SCRIPT TIMEOUT)
# Runs the CMake script SCRIPT on the build machine as one test, with
# SOURCE_DIR naming the project and WORK_DIR a scratch folder of its own.
function(add_build_machine_test name script timeout)
  add_test(NAME ${name}
           COMMAND ${CMAKE_COMMAND}
                   -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
                   -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/${name}
                   -P ${script})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout})
endfunction()
