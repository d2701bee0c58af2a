# Configures the project with firmware images made here. One byte short must
# stop the configure step with a message naming the size found and the size
# required; the right size must configure without the test-image warning.
#   cmake -DSOURCE_DIR=<project> -DWORK_DIR=<scratch folder> -P ConfigureWithImage.cmake
# Both runs share one build folder, so the compilers are detected only once.

function(configure_with image_size out_result out_output)
  set(image "${WORK_DIR}/image-${image_size}.bin")
  string(REPEAT "U" ${image_size} bytes)
  file(WRITE "${image}" "${bytes}")
  execute_process(
      COMMAND ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${WORK_DIR}/build"
              -DCMAKE_BUILD_TYPE=Release "-DFIRMWARE_IMAGE=${image}"
      RESULT_VARIABLE result
      OUTPUT_VARIABLE output
      ERROR_VARIABLE output)
  set(${out_result} ${result} PARENT_SCOPE)
  set(${out_output} "${output}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

configure_with(786431 result output)
if(result EQUAL 0)
  message(FATAL_ERROR "an image of 786431 bytes configured:\n${output}")
endif()
# The message may be wrapped, so the words are matched across white space.
if(NOT output MATCHES "786431[ \t\r\n]+bytes" OR NOT output MATCHES "786432[ \t\r\n]+bytes")
  message(FATAL_ERROR "the failure does not name both sizes:\n${output}")
endif()

configure_with(786432 result output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "an image of 786432 bytes did not configure:\n${output}")
endif()
if(output MATCHES "TEST[ \t\r\n]+firmware")
  message(FATAL_ERROR "a given image still warns of the test image:\n${output}")
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
