#!/usr/bin/env bash
# Prints the Wine architecture that the tests run under on this machine:
# win32 where the kernel runs 32-bit x86 programs (the program users get is
# 32-bit, and so is everything tested), win64 where it cannot (a kernel
# without IA-32 emulation refuses every 32-bit program, Wine's own loader
# included, with "Exec format error"): there the sources are built and
# tested as a 64-bit program under 64-bit Wine.
#
#   tools/wine-arch.sh [BUILD_DIR]
#
# Given a configured build folder, it prints the architecture that that
# build's programs need instead (its KDX_ARCH: x86_64 is win64, i686 win32),
# whatever this machine would choose: a build configured with -DKDX_ARCH runs
# under a Wine prefix of its own architecture, never of the other.
set -euo pipefail
if [ $# -ge 1 ] && [ -f "$1/CMakeCache.txt" ]; then
  case $(sed -n 's/^KDX_ARCH:[A-Z]*=//p' "$1/CMakeCache.txt") in
    x86_64) echo win64; exit 0 ;;
    i686) echo win32; exit 0 ;;
  esac
fi
probe=$(mktemp)
trap 'rm -f "$probe"' EXIT
# The smallest 32-bit x86 Linux program: an ELF header, one program header
# and "mov eax,1; xor ebx,ebx; int 0x80" (exit 0).
printf '\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00'\
'\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00'\
'\x00\x00\x00\x00\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00\x00\x00\x00\x00'\
'\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08'\
'\x5d\x00\x00\x00\x5d\x00\x00\x00\x05\x00\x00\x00\x00\x10\x00\x00'\
'\xb8\x01\x00\x00\x00\x31\xdb\xcd\x80' >"$probe"
chmod +x "$probe"
if "$probe" 2>/dev/null; then echo win32; else echo win64; fi
