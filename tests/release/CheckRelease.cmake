# Runs tools/make-release.sh as a user would, in four parts that ctest runs
# as entries of their own (PART), in this order, on one WORK_DIR:
#
#   reproducible  Without an image, with a missing one and with one of the
#                 wrong size it must refuse and say why. From one generated
#                 image it builds the release twice, in two build folders:
#                 the two executables must be identical, at most the image
#                 plus 550 KB, free of the project's path, and described by
#                 their SHA256SUMS; the scripts of deploy/ must lie beside
#                 them as they are, listed there too, and the two archives
#                 must be identical and hold the program, the scripts and
#                 SHA256SUMS.
#   signed        It signs that build with throwaway keys and a time-stamp
#                 server of its own on the loopback interface (no network,
#                 no real certificate): the signature of the executable and
#                 of each .ps1 script must verify against the throwaway
#                 authority and fail once a byte of the code or of the
#                 script's text changes, and taking it off must give back
#                 the unsigned build and the script of deploy/; the archive
#                 must hold the signed files.
#   signed-runs   The signed executable must still run the whole update
#                 under Wine against the simulated printer.
#   key-refusals  Each key or time stamp that cannot be had must stop the
#                 release and leave no executable in OUTDIR.
#   cleanup       Removes WORK_DIR.
#
#   cmake -DPART=<part> -DSOURCE_DIR=<project> -DWORK_DIR=<scratch folder>
#         [-DSIMULATOR=<kdx-printer-sim.exe> -DDRIVER=<kdx-dialog-driver.exe>]
#         -P CheckRelease.cmake
# signed-runs runs under the Wine environment of the tests, with an X display.

set(script "${SOURCE_DIR}/tools/make-release.sh")
set(image_size 786432)
set(size_limit 550000)

# make_release(<prefix> <build> <argument>... [ENV <variable>=<value>...])
# Runs the script with RELEASE_BUILD_DIR=<build> and the variables given,
# and none of the signing ones from outside; sets <prefix>_result and
# <prefix>_output.
function(make_release prefix build)
  cmake_parse_arguments(ARG "" "" "ENV" ${ARGN})
  execute_process(
      COMMAND ${CMAKE_COMMAND} -E env
              --unset=KDX_SIGN_PKCS12 --unset=KDX_SIGN_PKCS11_MODULE
              --unset=KDX_SIGN_TIMESTAMP_URL
              "RELEASE_BUILD_DIR=${build}" ${ARG_ENV} ${script} ${ARG_UNPARSED_ARGUMENTS}
      RESULT_VARIABLE result
      OUTPUT_VARIABLE output
      ERROR_VARIABLE output)
  set(${prefix}_result ${result} PARENT_SCOPE)
  set(${prefix}_output "${output}" PARENT_SCOPE)
endfunction()

set(image "${WORK_DIR}/kdx-t36-test.bin")
set(exe "${WORK_DIR}/out-a/kdx-update.exe")
set(keys "${WORK_DIR}/keys")
set(pkcs12_key "KDX_SIGN_PKCS12=${keys}/signer.p12" "KDX_SIGN_PASSWORD_FILE=${keys}/password")
set(signed_out "${WORK_DIR}/out-signed")
set(signed_exe "${signed_out}/kdx-update.exe")
set(token_key "SOFTHSM2_CONF=${keys}/softhsm2.conf"
    KDX_SIGN_PKCS11_MODULE=/usr/lib/softhsm/libsofthsm2.so
    KDX_SIGN_PKCS11_KEY=pkcs11:object=signer "KDX_SIGN_CERT=${keys}/signer.pem")

# The deployment's scripts, in the order that the release lists them (the
# bytes of their names), and their SHA-256 sums in deploy/ (<name>_sum).
file(GLOB deploy_scripts RELATIVE "${SOURCE_DIR}/deploy"
     "${SOURCE_DIR}/deploy/*.cmd" "${SOURCE_DIR}/deploy/*.ps1")
list(SORT deploy_scripts COMPARE STRING)
foreach(name IN LISTS deploy_scripts)
  file(SHA256 "${SOURCE_DIR}/deploy/${name}" ${name}_sum)
endforeach()
set(archive_name kdx-update.zip)

# require_archive(<folder>): the archive in <folder> must hold, in this
# order, kdx-update.exe, the scripts and SHA256SUMS, each entry the file of
# that name beside it, dated and marked alike (an MS-DOS entry with the
# archive attribute alone).
function(require_archive folder)
  execute_process(COMMAND python3 "${CMAKE_CURRENT_LIST_DIR}/archive-entries.py"
                          "${folder}/${archive_name}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE entries ERROR_VARIABLE entries)
  if(NOT result EQUAL 0)
    message(SEND_ERROR "the archive in ${folder} cannot be read:\n${entries}")
    return()
  endif()
  string(REGEX MATCH "^[^ ]+ [0-9a-f]+ ([^ ]+ [0-9]+ [0-9a-f]+)\n" first "${entries}")
  set(expected "")
  foreach(name kdx-update.exe ${deploy_scripts} SHA256SUMS)
    file(SHA256 "${folder}/${name}" sum)
    string(APPEND expected "${name} ${sum} ${CMAKE_MATCH_1}\n")
  endforeach()
  if(NOT entries STREQUAL expected OR NOT CMAKE_MATCH_1 MATCHES " 0 20$")
    message(SEND_ERROR "the archive in ${folder} holds\n${entries}instead of\n${expected}")
  endif()
endfunction()

# flip_bits(<file> <offset> <mask>): the byte at <offset> of <file>, XORed
# with <mask> in place (dash's printf knows no \x escapes, so not through sh).
function(flip_bits file offset mask)
  execute_process(
      COMMAND python3 -c "import sys; path, at, mask = sys.argv[1], int(sys.argv[2]), int(sys.argv[3], 0)
data = bytearray(open(path, 'rb').read()); data[at] ^= mask; open(path, 'wb').write(data)"
              "${file}" ${offset} ${mask}
      COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# Fails unless pefile, a PE reader that is not ours, finds each file's
# header checksum right.
function(require_right_checksums)
  execute_process(COMMAND "${SOURCE_DIR}/tools/check-pe-checksum.py" ${ARGN}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  message(STATUS "${output}")
  if(NOT result EQUAL 0)
    message(SEND_ERROR "a PE header checksum is wrong:\n${output}")
  endif()
endfunction()

# start_timestamp_server(<name> <option>...): a time-stamp server in the
# background on a free loopback port, which ends with this script (the
# shell's parent); sets <name>_url, <name>_pid and <name>_connections (the
# file where it counts them).
function(start_timestamp_server name)
  set(port_file "${WORK_DIR}/${name}.port")
  # What a part run before left: a stale port, and its connections counted.
  file(REMOVE "${port_file}" "${port_file}.log" "${port_file}.connections")
  execute_process(
      COMMAND sh -c "python3 \"$0\" --parent $PPID \"$@\" </dev/null >\"${port_file}.log\" 2>&1 & echo $!"
              "${CMAKE_CURRENT_LIST_DIR}/timestamp-server.py" ${ARGN} "${port_file}"
      OUTPUT_VARIABLE pid OUTPUT_STRIP_TRAILING_WHITESPACE)
  foreach(try RANGE 100)
    if(EXISTS "${port_file}")
      break()
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 0.1)
  endforeach()
  if(NOT EXISTS "${port_file}")
    file(READ "${port_file}.log" log)
    message(FATAL_ERROR "the time-stamp server ${name} did not start:\n${log}")
  endif()
  file(STRINGS "${port_file}" port)
  set(${name}_url "http://127.0.0.1:${port}/" PARENT_SCOPE)
  set(${name}_pid ${pid} PARENT_SCOPE)
  set(${name}_connections "${port_file}.connections" PARENT_SCOPE)
endfunction()

# verify(<prefix> <file>): osslsigncode's verdict against the test's
# authority, for the signature and for its time stamp.
function(verify prefix file)
  execute_process(
      COMMAND osslsigncode verify -CAfile "${keys}/ca.pem" -TSA-CAfile "${keys}/ca.pem" -in "${file}"
      RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${prefix}_result ${result} PARENT_SCOPE)
  set(${prefix}_output "${output}" PARENT_SCOPE)
endfunction()

function(part_reproducible)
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
  set(expected_sums "${exe_sum_a}  kdx-update.exe\n")
  foreach(name IN LISTS deploy_scripts)
    string(APPEND expected_sums "${${name}_sum}  ${name}\n")
  endforeach()
  string(APPEND expected_sums "${image_sum}  kdx-t36-test.bin\n")
  if(NOT sums STREQUAL expected_sums)
    message(SEND_ERROR "SHA256SUMS reads\n${sums}instead of\n${expected_sums}")
  endif()

  # Unsigned, the scripts go out as deploy/ holds them; the archive holds
  # them with the program, and the same sources give the same archive.
  foreach(name IN LISTS deploy_scripts)
    file(SHA256 "${WORK_DIR}/out-a/${name}" released_sum)
    if(NOT released_sum STREQUAL ${name}_sum)
      message(SEND_ERROR "the unsigned release's ${name} differs from deploy/${name}")
    endif()
  endforeach()
  require_archive("${WORK_DIR}/out-a")
  file(SHA256 "${WORK_DIR}/out-a/${archive_name}" archive_sum_a)
  file(SHA256 "${WORK_DIR}/out-b/${archive_name}" archive_sum_b)
  if(NOT archive_sum_a STREQUAL archive_sum_b)
    message(SEND_ERROR "two builds of the same sources give two different archives")
  endif()
  if(NOT build_a_output MATCHES "${archive_sum_a}  ${archive_name}")
    message(SEND_ERROR "make-release.sh did not print the archive's SHA-256:\n${build_a_output}")
  endif()
  if(NOT build_a_output MATCHES "${exe_sum_a}" OR NOT build_a_output MATCHES "${image_sum}")
    message(SEND_ERROR "make-release.sh did not print both SHA-256 sums:\n${build_a_output}")
  endif()

  if(NOT build_a_output MATCHES "\nmake-release: UNSIGNED release[^\n]*\n$")
    message(SEND_ERROR "an unsigned release does not say so in its last line:\n${build_a_output}")
  endif()

  require_right_checksums("${exe}")
endfunction()

function(part_signed)
  file(SHA256 "${exe}" exe_sum_a)
  file(SIZE "${exe}" exe_size)
  file(SHA256 "${image}" image_sum)

  # The signed releases: throwaway keys from an authority of the test's own.
  execute_process(COMMAND "${CMAKE_CURRENT_LIST_DIR}/make-test-keys.sh" "${keys}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the test's keys could not be made:\n${output}")
  endif()

  start_timestamp_server(stamps --config "${keys}/tsa.cnf")

  # The build above, signed with a PKCS#12 file and time-stamped.
  make_release(signed "${WORK_DIR}/build-a" "${image}" "${signed_out}"
               ENV ${pkcs12_key} "KDX_SIGN_TIMESTAMP_URL=${stamps_url}"
                   KDX_SIGN_URL=https://kdx.example/update)
  if(NOT signed_result EQUAL 0)
    message(FATAL_ERROR "make-release.sh did not sign:\n${signed_output}")
  endif()
  if(NOT signed_output MATCHES "\nmake-release: signed by [^\n]*KDX release test signer, time-stamped by [^\n]*\n$")
    message(SEND_ERROR "a signed release does not say so in its last line:\n${signed_output}")
  endif()

  verify(good "${signed_exe}")
  if(NOT good_result EQUAL 0)
    message(SEND_ERROR "the signed release does not verify:\n${good_output}")
  endif()
  foreach(pattern "Message digest algorithm *: SHA256"
                  "Timestamp Server Signature verification: ok"
                  "Text description: KDX-T36 Firmware Update Tool"
                  "URL description: https://kdx.example/update")
    if(NOT good_output MATCHES "${pattern}")
      message(SEND_ERROR "the signature lacks '${pattern}':\n${good_output}")
    endif()
  endforeach()

  # One byte of the code changed: the first byte of the code section, its
  # bits inverted.
  find_program(OBJDUMP NAMES i686-w64-mingw32-objdump REQUIRED)
  execute_process(COMMAND ${OBJDUMP} -h "${signed_exe}" OUTPUT_VARIABLE sections)
  if(NOT sections MATCHES "\\.text +[0-9a-f]+ +[0-9a-f]+ +[0-9a-f]+ +([0-9a-f]+)")
    message(FATAL_ERROR "no code section found in the signed release:\n${sections}")
  endif()
  math(EXPR code_offset "0x${CMAKE_MATCH_1}" OUTPUT_FORMAT DECIMAL)
  set(altered "${WORK_DIR}/altered.exe")
  file(COPY_FILE "${signed_exe}" "${altered}")
  flip_bits("${altered}" ${code_offset} 0xFF)
  file(SHA256 "${signed_exe}" signed_sum)
  file(SHA256 "${altered}" altered_sum)
  if(altered_sum STREQUAL signed_sum)
    message(FATAL_ERROR "the check did not change the copy: the check itself is broken")
  endif()
  verify(altered "${altered}")
  if(altered_result EQUAL 0)
    message(SEND_ERROR "a signed release with a byte of its code changed still verifies:\n${altered_output}")
  endif()

  # What anyone who downloads it does: take the signature off, then check
  # both executables against SHA256SUMS.
  execute_process(
      COMMAND osslsigncode remove-signature -in kdx-update.exe -out kdx-update-unsigned.exe
      COMMAND_ECHO STDOUT
      WORKING_DIRECTORY "${signed_out}" RESULT_VARIABLE result)
  execute_process(
      COMMAND sha256sum -c --ignore-missing SHA256SUMS COMMAND_ECHO STDOUT
      WORKING_DIRECTORY "${signed_out}" RESULT_VARIABLE sums_result OUTPUT_VARIABLE sums_output)
  message(STATUS "${sums_output}")
  if(NOT result EQUAL 0 OR NOT sums_result EQUAL 0)
    message(SEND_ERROR "the signed release does not check against its SHA256SUMS:\n${sums_output}")
  endif()
  file(SHA256 "${signed_out}/kdx-update-unsigned.exe" removed_sum)
  if(NOT removed_sum STREQUAL exe_sum_a)
    message(SEND_ERROR "the signed release without its signature differs from the unsigned build")
  endif()
  require_right_checksums("${signed_exe}" "${signed_out}/kdx-update-unsigned.exe")
  file(READ "${signed_out}/SHA256SUMS" sums)
  set(expected_sums "${signed_sum}  kdx-update.exe\n${exe_sum_a}  kdx-update-unsigned.exe\n")
  foreach(name IN LISTS deploy_scripts)
    file(SHA256 "${signed_out}/${name}" released_sum)
    string(APPEND expected_sums "${released_sum}  ${name}\n")
  endforeach()
  string(APPEND expected_sums "${image_sum}  kdx-t36-test.bin\n")
  if(NOT sums STREQUAL expected_sums)
    message(SEND_ERROR "the signed release's SHA256SUMS reads\n${sums}instead of\n${expected_sums}")
  endif()

  # Each .ps1 signed and time-stamped, its signature block at its end: it
  # must verify, fail with a letter of its text changed, and without its
  # signature be the script of deploy/ again. The .cmd files go as they are.
  foreach(name IN LISTS deploy_scripts)
    set(released "${signed_out}/${name}")
    file(SHA256 "${released}" ${name}_signed_sum)
    if(NOT name MATCHES "\\.ps1$")
      if(NOT ${name}_signed_sum STREQUAL ${name}_sum)
        message(SEND_ERROR "the signed release's ${name} differs from deploy/${name}")
      endif()
      continue()
    endif()
    verify(script_good "${released}")
    if(NOT script_good_result EQUAL 0
       OR NOT script_good_output MATCHES "Timestamp Server Signature verification: ok")
      message(SEND_ERROR "the signed release's ${name} does not verify:\n${script_good_output}")
    endif()
    # (file(READ) would give the text without its CRs.)
    execute_process(
        COMMAND python3 -c "import sys; text = open(sys.argv[1], 'rb').read()
sys.exit(b'\\r\\n# SIG # Begin signature block\\r\\n' not in text
         or not text.endswith(b'\\r\\n# SIG # End signature block\\r\\n'))" "${released}"
        RESULT_VARIABLE block_result)
    if(NOT block_result EQUAL 0)
      message(SEND_ERROR "${name} has no signature block at its end")
    endif()
    # The second letter of the first line ("# detect.ps1: ..."), its case
    # changed: the same length, still text.
    set(altered_script "${WORK_DIR}/altered-${name}")
    file(COPY_FILE "${released}" "${altered_script}")
    flip_bits("${altered_script}" 2 0x20)
    file(SHA256 "${altered_script}" altered_script_sum)
    if(altered_script_sum STREQUAL ${name}_signed_sum)
      message(FATAL_ERROR "the check did not change ${name}: the check itself is broken")
    endif()
    verify(script_altered "${altered_script}")
    if(script_altered_result EQUAL 0)
      message(SEND_ERROR "${name} with a letter changed still verifies:\n${script_altered_output}")
    endif()
    file(REMOVE "${WORK_DIR}/removed-${name}")  # osslsigncode writes no file that is there
    execute_process(COMMAND osslsigncode remove-signature -in "${released}"
                            -out "${WORK_DIR}/removed-${name}" OUTPUT_QUIET ERROR_QUIET)
    set(removed_script_sum "(no signature to remove)")
    if(EXISTS "${WORK_DIR}/removed-${name}")
      file(SHA256 "${WORK_DIR}/removed-${name}" removed_script_sum)
    endif()
    if(NOT removed_script_sum STREQUAL ${name}_sum)
      message(SEND_ERROR "${name} without its signature differs from deploy/${name}")
    endif()
  endforeach()
  require_archive("${signed_out}")

  file(SIZE "${signed_exe}" signed_size)
  math(EXPR signature_size "${signed_size} - ${exe_size}")
  message(STATUS "signed release: ${signed_size} bytes, the unsigned ${exe_size} plus ${signature_size}")

  # The same build signed with the key in a token, through PKCS#11.
  set(token_out "${WORK_DIR}/out-token")
  make_release(token "${WORK_DIR}/build-a" "${image}" "${token_out}"
               ENV ${token_key} "KDX_SIGN_PASSWORD_FILE=${keys}/pin")
  if(NOT token_result EQUAL 0)
    message(FATAL_ERROR "make-release.sh did not sign through PKCS#11:\n${token_output}")
  endif()
  verify(token_verify "${token_out}/kdx-update.exe")
  execute_process(
      COMMAND osslsigncode remove-signature -in "${token_out}/kdx-update.exe"
              -out "${token_out}/kdx-update-unsigned.exe" OUTPUT_QUIET)
  file(SHA256 "${token_out}/kdx-update-unsigned.exe" token_removed_sum)
  if(NOT token_result EQUAL 0 OR NOT token_output MATCHES "\nmake-release: signed by [^\n]*KDX release test signer"
     OR NOT token_verify_result EQUAL 0 OR NOT token_removed_sum STREQUAL exe_sum_a)
    message(SEND_ERROR "a release signed through PKCS#11 does not verify or does not give back "
                       "the unsigned build:\n${token_output}\n${token_verify_output}")
  endif()

  # An executable whose length is not a multiple of 8, as a later build's may
  # be: signing pads it and removing the signature keeps the padding, so the
  # script pads it first, with the checksum to match.
  set(odd "${WORK_DIR}/odd.exe")
  file(COPY_FILE "${exe}" "${odd}")
  file(APPEND "${odd}" "odd")
  execute_process(COMMAND python3 "${SOURCE_DIR}/tools/pad-and-checksum-pe.py" "${odd}")
  execute_process(COMMAND osslsigncode sign -pkcs12 "${keys}/signer.p12"
                          -readpass "${keys}/password" -h sha256 -in "${odd}" -out "${odd}.signed"
                  COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)
  execute_process(COMMAND osslsigncode remove-signature -in "${odd}.signed" -out "${odd}.removed"
                  COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)
  file(SHA256 "${odd}" odd_sum)
  file(SHA256 "${odd}.removed" odd_removed_sum)
  if(NOT odd_sum STREQUAL odd_removed_sum)
    message(SEND_ERROR "an executable of odd length does not come back whole from its signed copy")
  endif()
  require_right_checksums("${odd}")

  execute_process(COMMAND kill ${stamps_pid})
endfunction()

# The line that a part prints when this machine cannot do it at all; ctest
# counts the entry as skipped (SKIP_REGULAR_EXPRESSION in CMakeLists.txt).
set(skipped_mark "release check skipped:")

function(part_signed_runs)
  # The release is the 32-bit program. Where this machine cannot run 32-bit
  # x86 programs (tools/wine-arch.sh: the tests run as a 64-bit build under
  # 64-bit Wine), no Wine here can start it; its build, signature,
  # SHA256SUMS and reproducibility are checked all the same.
  execute_process(COMMAND "${SOURCE_DIR}/tools/wine-arch.sh"
                  OUTPUT_VARIABLE wine_arch OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(wine_arch STREQUAL "win64")
    message(STATUS "${skipped_mark} the signed release is a 32-bit program and this machine "
                   "cannot run 32-bit x86 programs, so its update under Wine is not run here")
    return()
  endif()
  execute_process(
      COMMAND "${CMAKE_CURRENT_LIST_DIR}/run-update.sh" "${signed_exe}" "${SIMULATOR}" "${DRIVER}"
      RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(SEND_ERROR "the signed release did not run the update through under Wine")
  endif()
endfunction()

function(part_key_refusals)
  start_timestamp_server(silent --silent)

  # The refusals of a key or a time stamp: each case is the pattern that the
  # message must match, then the variables. OUTDIR holds an earlier release
  # each time, and must hold nothing afterwards.
  set(stale_out "${WORK_DIR}/out-stale")
  string(REPLACE ";" "|" token_case "${token_key}")
  set(key_refusals
      "the password in [^\n]*wrong-password does not open|KDX_SIGN_PKCS12=${keys}/signer.p12|KDX_SIGN_PASSWORD_FILE=${keys}/wrong-password"
      "cannot load the key [^\n]*broken.p12|KDX_SIGN_PKCS12=${keys}/broken.p12|KDX_SIGN_PASSWORD_FILE=${keys}/password"
      "not for code signing.*TLS Web Server|KDX_SIGN_PKCS12=${keys}/not-for-code.p12|KDX_SIGN_PASSWORD_FILE=${keys}/password"
      "KDX_SIGN_PASSWORD_FILE, the file with its password, is not|KDX_SIGN_PKCS12=${keys}/signer.p12"
      "PIN incorrect.*signing with the key failed|${token_case}|KDX_SIGN_PASSWORD_FILE=${keys}/wrong-pin"
      "did not answer[^\n]*3 tries|KDX_SIGN_PKCS12=${keys}/signer.p12|KDX_SIGN_PASSWORD_FILE=${keys}/password|KDX_SIGN_TIMESTAMP_URL=${silent_url}|KDX_SIGN_TIMESTAMP_TIMEOUT=2")
  foreach(case IN LISTS key_refusals)
    string(REPLACE "|" ";" variables "${case}")
    list(POP_FRONT variables pattern)
    file(REMOVE_RECURSE "${stale_out}")
    file(COPY "${WORK_DIR}/out-a/" DESTINATION "${stale_out}")
    make_release(refusal "${WORK_DIR}/build-a" "${image}" "${stale_out}" ENV ${variables})
    if(refusal_result EQUAL 0)
      message(SEND_ERROR "make-release.sh with ${variables} did not refuse:\n${refusal_output}")
    elseif(NOT refusal_output MATCHES "${pattern}")
      message(SEND_ERROR "make-release.sh with ${variables} refused without saying why "
                         "(expected '${pattern}'):\n${refusal_output}")
    endif()
    string(REGEX MATCHALL "make-release: [^\n]*" reasons "${refusal_output}")
    list(POP_BACK reasons reason)
    message(STATUS "refused: ${reason}")
    file(GLOB left LIST_DIRECTORIES true "${stale_out}/*" "${stale_out}/.*")
    if(left)
      message(SEND_ERROR "make-release.sh with ${variables} refused but left in OUTDIR: ${left}")
    endif()
  endforeach()
  file(STRINGS "${silent_connections}" tries)
  list(LENGTH tries tries)
  if(NOT tries EQUAL 3)
    message(SEND_ERROR "the time-stamp server that never answers was tried ${tries} times, not 3")
  endif()

  execute_process(COMMAND kill ${silent_pid})
endfunction()

function(part_cleanup)
  file(REMOVE_RECURSE "${WORK_DIR}")
endfunction()

string(REPLACE "-" "_" part "${PART}")
if(NOT COMMAND part_${part})
  message(FATAL_ERROR "PART must be reproducible, signed, signed-runs, key-refusals or cleanup")
endif()
cmake_language(CALL part_${part})
