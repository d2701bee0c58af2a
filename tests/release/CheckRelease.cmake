# Runs tools/make-release.sh as a user would. Without an image, with a
# missing one and with one of the wrong size it must refuse and say why.
# From one generated image it builds the release twice, in two build
# folders: the two executables must be identical, at most the image plus
# 350 KB, free of the project's path, and described by their SHA256SUMS.
#   cmake -DSOURCE_DIR=<project> -DWORK_DIR=<scratch folder> -P CheckRelease.cmake

set(script "${SOURCE_DIR}/tools/make-release.sh")
set(image_size 786432)
set(size_limit 350000)

# Runs the script with RELEASE_BUILD_DIR=<build>; sets <prefix>_result and
# <prefix>_output.
function(make_release prefix build)
  execute_process(
      COMMAND ${CMAKE_COMMAND} -E env "RELEASE_BUILD_DIR=${build}" ${script} ${ARGN}
      RESULT_VARIABLE result
      OUTPUT_VARIABLE output
      ERROR_VARIABLE output)
  set(${prefix}_result ${result} PARENT_SCOPE)
  set(${prefix}_output "${output}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

# The refusals: each case is the pattern that the message must match, then
# the arguments.
set(short_image "${WORK_DIR}/short.bin")
math(EXPR short_size "${image_size} - 1")
string(REPEAT "S" ${short_size} bytes)
file(WRITE "${short_image}" "${bytes}")
set(refused_out "${WORK_DIR}/out-refused")
set(refusals
    "no firmware image"
    "missing.bin does not exist|${WORK_DIR}/missing.bin|${refused_out}"
    "${short_size} bytes.*${image_size} bytes|${short_image}|${refused_out}")
foreach(case IN LISTS refusals)
  string(REPLACE "|" ";" arguments "${case}")
  list(POP_FRONT arguments pattern)
  make_release(refusal "${WORK_DIR}/build-refused" ${arguments})
  if(refusal_result EQUAL 0)
    message(SEND_ERROR "make-release.sh ${arguments} did not refuse:\n${refusal_output}")
  elseif(NOT refusal_output MATCHES "${pattern}")
    message(SEND_ERROR "make-release.sh ${arguments} refused without saying why "
                       "(expected '${pattern}'):\n${refusal_output}")
  endif()
endforeach()
if(EXISTS "${refused_out}" OR EXISTS "${WORK_DIR}/build-refused")
  message(SEND_ERROR "a refused release still built something")
endif()

# A generated image: one line of 64 bytes, 12,288 times.
set(image "${WORK_DIR}/kdx-t36-test.bin")
string(REPEAT "KDX-T36 release check 0123456789abcdefghijklmnopqrstuvwxyzABCDE\n" 12288 bytes)
file(WRITE "${image}" "${bytes}")
file(SIZE "${image}" written)
if(NOT written EQUAL image_size)
  message(FATAL_ERROR "the check made an image of ${written} bytes, not ${image_size}")
endif()

foreach(run a b)
  make_release(build_${run} "${WORK_DIR}/build-${run}" "${image}" "${WORK_DIR}/out-${run}")
  if(NOT build_${run}_result EQUAL 0)
    message(FATAL_ERROR "make-release.sh failed in build-${run}:\n${build_${run}_output}")
  endif()
  file(SHA256 "${WORK_DIR}/out-${run}/kdx-update.exe" exe_sum_${run})
endforeach()

if(NOT exe_sum_a STREQUAL exe_sum_b)
  execute_process(COMMAND cmp -l "${WORK_DIR}/out-a/kdx-update.exe"
                                 "${WORK_DIR}/out-b/kdx-update.exe"
                  OUTPUT_VARIABLE differences)
  string(SUBSTRING "${differences}" 0 800 differences)
  message(SEND_ERROR "two builds of the same sources differ (offset, bytes):\n${differences}")
endif()

set(exe "${WORK_DIR}/out-a/kdx-update.exe")
file(SIZE "${exe}" exe_size)
math(EXPR overhead "${exe_size} - ${image_size}")
message(STATUS "release: ${exe_size} bytes, the image plus ${overhead}")
if(overhead GREATER size_limit)
  message(SEND_ERROR "the release is the image plus ${overhead} bytes, over ${size_limit}")
endif()

string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\1" source_pattern "${SOURCE_DIR}")
file(STRINGS "${exe}" paths REGEX "${source_pattern}")
if(paths)
  message(SEND_ERROR "the release holds the project's path:\n${paths}")
endif()

file(SHA256 "${image}" image_sum)
file(READ "${WORK_DIR}/out-a/SHA256SUMS" sums)
set(expected_sums "${exe_sum_a}  kdx-update.exe\n${image_sum}  kdx-t36-test.bin\n")
if(NOT sums STREQUAL expected_sums)
  message(SEND_ERROR "SHA256SUMS reads\n${sums}instead of\n${expected_sums}")
endif()
if(NOT build_a_output MATCHES "${exe_sum_a}" OR NOT build_a_output MATCHES "${image_sum}")
  message(SEND_ERROR "make-release.sh did not print both SHA-256 sums:\n${build_a_output}")
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
