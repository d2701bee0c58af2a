#!/usr/bin/python3
"""Fails unless the PE header checksum of each FILE is right, as pefile (a
reader that is not ours: Debian's python3-pefile, hence Debian's Python)
computes it:

    tools/check-pe-checksum.py FILE...
"""
import sys

import pefile


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: check-pe-checksum.py FILE...")
    wrong = 0
    for name in sys.argv[1:]:
        pe = pefile.PE(name, fast_load=True)
        stored = pe.OPTIONAL_HEADER.CheckSum
        computed = pe.generate_checksum()
        verdict = "right" if stored == computed else "WRONG"
        print(f"{name}: checksum {stored:#010x}, computed {computed:#010x}: {verdict}")
        wrong += stored != computed
    sys.exit(1 if wrong else 0)


if __name__ == "__main__":
    main()
