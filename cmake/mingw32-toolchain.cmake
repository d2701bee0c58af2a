# Cross-compiles the 32-bit Windows executable with MinGW-w64; tests run under Wine.
#
# The program users get is always 32-bit (tools/make-release.sh builds it so).
# A build machine that cannot run 32-bit x86 programs at all (a kernel
# without IA-32 emulation: Wine's 32-bit loader fails with "Exec format
# error") builds and tests the same sources as a 64-bit program under 64-bit
# Wine instead; tools/install-deps.sh installs what that needs. KDX_ARCH
# chooses: i686 (the default where 32-bit Wine is installed and runs) or
# x86_64.
set(CMAKE_SYSTEM_NAME Windows)
if(NOT KDX_ARCH)
  execute_process(COMMAND ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-arch.sh
                  OUTPUT_VARIABLE KDX_DETECTED_WINEARCH OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(KDX_DETECTED_WINEARCH STREQUAL "win64")
    set(KDX_ARCH x86_64)
  else()
    set(KDX_ARCH i686)
  endif()
endif()
set(KDX_ARCH ${KDX_ARCH} CACHE STRING "i686 (the program users get) or x86_64 (tests where 32-bit programs cannot run)")
if(KDX_ARCH STREQUAL "x86_64")
  set(KDX_WINEARCH win64)
  set(KDX_RC_TARGET pe-x86-64)
else()
  set(KDX_WINEARCH win32)
  set(KDX_RC_TARGET pe-i386)
endif()
set(CMAKE_SYSTEM_PROCESSOR ${KDX_ARCH})

# Finds a program the build cannot do without, or stops the configure step
# with the command that installs it, instead of failing later in the build
# or in every test.
function(kdx_require_program variable)
  find_program(${variable} NAMES ${ARGN})
  if(NOT ${variable})
    list(JOIN ARGN " or " names)
    message(FATAL_ERROR "${names} not found. Run tools/install-deps.sh, which installs "
                        "every Debian package the build and the tests need, then configure again.")
  endif()
endfunction()

kdx_require_program(KDX_MINGW_GCC ${KDX_ARCH}-w64-mingw32-gcc-posix)
kdx_require_program(KDX_MINGW_GXX ${KDX_ARCH}-w64-mingw32-g++-posix)
set(CMAKE_C_COMPILER   ${KDX_MINGW_GCC})
set(CMAKE_CXX_COMPILER ${KDX_MINGW_GXX})

# Resources are compiled by LLVM's windres, not GNU windres: GNU windres
# stores every class name of a dialog control in capitals, and the main
# dialog's progress bar must be stored as "msctls_progress32", exactly as
# the script writes it. llvm-windres takes windres' command line, so CMake's
# -D and -I options reach the script as before. It preprocesses the script
# with clang for the target named by --target (pe-i386: i686-w64-mingw32),
# which reads the MinGW-w64 headers; the object it writes is 32-bit.
file(GLOB KDX_VERSIONED_WINDRES /usr/bin/llvm-windres-*)
kdx_require_program(KDX_LLVM_WINDRES llvm-windres ${KDX_VERSIONED_WINDRES})
kdx_require_program(KDX_CLANG clang)
set(CMAKE_RC_COMPILER  ${KDX_LLVM_WINDRES})
set(CMAKE_RC_FLAGS_INIT --target=${KDX_RC_TARGET})

set(CMAKE_FIND_ROOT_PATH /usr/${KDX_ARCH}-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

kdx_require_program(KDX_WINE wine)
set(CMAKE_CROSSCOMPILING_EMULATOR ${KDX_WINE})
