# Cross-compiles the 32-bit Windows executable with MinGW-w64; tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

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

kdx_require_program(KDX_MINGW_GCC i686-w64-mingw32-gcc-posix)
kdx_require_program(KDX_MINGW_GXX i686-w64-mingw32-g++-posix)
set(CMAKE_C_COMPILER   ${KDX_MINGW_GCC})
set(CMAKE_CXX_COMPILER ${KDX_MINGW_GXX})

# Resources are compiled by LLVM's windres, not GNU windres: GNU windres
# stores every class name of a dialog control in capitals, and the main
# dialog's progress bar must be stored as "msctls_progress32", exactly as
# the script writes it. llvm-windres takes windres' command line, so CMake's
# -D and -I options reach the script as before. It preprocesses with the
# cross compiler's preprocessor, as GNU windres does, so that <windows.h> and
# the predefined macros are the target's; pe-i386 makes the object 32-bit.
kdx_require_program(KDX_MINGW_CPP i686-w64-mingw32-cpp-posix)
file(GLOB KDX_VERSIONED_WINDRES /usr/bin/llvm-windres-*)
kdx_require_program(KDX_LLVM_WINDRES llvm-windres ${KDX_VERSIONED_WINDRES})
set(CMAKE_RC_COMPILER  ${KDX_LLVM_WINDRES})
set(CMAKE_RC_FLAGS_INIT
    "--target=pe-i386 --preprocessor=${KDX_MINGW_CPP} --preprocessor-arg=-DRC_INVOKED")

set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

kdx_require_program(KDX_WINE wine)
set(CMAKE_CROSSCOMPILING_EMULATOR ${KDX_WINE})
