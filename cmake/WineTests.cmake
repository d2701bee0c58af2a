# Tests are Windows programs run under Wine through the cross-compiling
# emulator, in a Wine prefix of their own under the build folder. One Wine
# server serves the whole run: the wine_server fixture starts it and stops it.

set(KDX_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(KDX_TEST_ENVIRONMENT
    WINEPREFIX=${KDX_WINEPREFIX}
    WINEDEBUG=-all
    WINEDLLOVERRIDES=mscoree,mshtml=
    WINEARCH=win32)

set(GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "Debian's GoogleTest sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(${GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

add_test(NAME wine_server_start
         COMMAND ${CMAKE_SOURCE_DIR}/tools/wine-server.sh start)
add_test(NAME wine_server_stop
         COMMAND ${CMAKE_SOURCE_DIR}/tools/wine-server.sh stop)
set_tests_properties(wine_server_start PROPERTIES FIXTURES_SETUP wine_server
                     ENVIRONMENT "${KDX_TEST_ENVIRONMENT}")
set_tests_properties(wine_server_stop PROPERTIES FIXTURES_CLEANUP wine_server
                     ENVIRONMENT "${KDX_TEST_ENVIRONMENT}")

# add_wine_test(NAME SOURCES src... [LIBS lib...])
# Builds a GoogleTest program and runs it under Wine as one test.
function(add_wine_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} gmock gtest_main)
  add_test(NAME ${name}
           COMMAND ${CMAKE_SOURCE_DIR}/tools/wine-run.sh $<TARGET_FILE:${name}> --gtest_color=no)
  set_tests_properties(${name} PROPERTIES
      FIXTURES_REQUIRED wine_server
      ENVIRONMENT "${KDX_TEST_ENVIRONMENT}"
      TIMEOUT 900)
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
