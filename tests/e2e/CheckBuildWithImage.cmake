# Builds the tool with a firmware image made here, in a build folder of its
# own, and has TEST_PROGRAM (this build's e2e_test_image_mark_tests) read
# that executable back as a build that does not carry the test image.
#   cmake -DSOURCE_DIR=<project> -DWORK_DIR=<scratch folder>
#         -DTEST_PROGRAM=<exe> -DKDX_ARCH=<i686 or x86_64> -P CheckBuildWithImage.cmake
# KDX_ARCH is that of TEST_PROGRAM's build, so that both run in its Wine.
# Run under the Wine environment of the tests, with an X display.

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(image "${WORK_DIR}/image.bin")
string(REPEAT "K" 786432 bytes)
file(WRITE "${image}" "${bytes}")

execute_process(
    COMMAND ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${WORK_DIR}/build"
            -DCMAKE_BUILD_TYPE=Release "-DFIRMWARE_IMAGE=${image}" "-DKDX_ARCH=${KDX_ARCH}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the build with an image did not configure:\n${output}")
endif()

cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
execute_process(
    COMMAND ${CMAKE_COMMAND} --build "${WORK_DIR}/build" --target kdx-update -j ${cores}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the build with an image failed:\n${output}")
endif()

execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "KDX_TOOL_UNDER_TEST=${WORK_DIR}/build/kdx-update.exe"
            KDX_TOOL_IS_TEST_IMAGE=0
            "${SOURCE_DIR}/tools/wine-run.sh" "${TEST_PROGRAM}" --gtest_color=no
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the build with an image is not read back as one (${result})")
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
