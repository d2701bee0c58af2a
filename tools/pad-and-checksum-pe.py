#!/usr/bin/env python3
"""Makes an executable what a signature can be added to and taken off again
without changing a byte of it, in place:

    tools/pad-and-checksum-pe.py FILE

An Authenticode signature starts on an 8-byte boundary, so signing pads
the file with zeros up to one, and removing the signature leaves that
padding; the file gets it here first. Signing and removing a signature both
write the PE header checksum anew, so the file gets the right one here too.

The checksum is the file summed as 16-bit little-endian words with the
carries folded back in, the field itself counted as zero, plus the file's
length.
"""
import struct
import sys

PE_OFFSET_FIELD = 0x3C  # where the DOS header keeps the offset of "PE\0\0"
CHECKSUM_IN_OPTIONAL_HEADER = 64  # the same in PE32 and PE32+
SIGNATURE_ALIGNMENT = 8
COFF_HEADER_SIZE = 20


def checksum_offset(data):
    (pe,) = struct.unpack_from("<I", data, PE_OFFSET_FIELD)
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a PE file")
    return pe + 4 + COFF_HEADER_SIZE + CHECKSUM_IN_OPTIONAL_HEADER


def pe_checksum(data, field):
    summed = bytearray(data)
    summed[field:field + 4] = bytes(4)  # the field counts as zero
    summed += bytes(len(summed) % 2)
    total = 0
    for (word,) in struct.iter_unpack("<H", summed):
        total += word
        total = (total & 0xFFFF) + (total >> 16)
    return (total + len(data)) & 0xFFFFFFFF


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: pad-and-checksum-pe.py FILE")
    with open(sys.argv[1], "rb") as f:
        data = bytearray(f.read())
    try:
        field = checksum_offset(data)
    except (ValueError, struct.error) as e:
        sys.exit(f"pad-and-checksum-pe: {sys.argv[1]}: {e}")
    data += bytes(-len(data) % SIGNATURE_ALIGNMENT)
    struct.pack_into("<I", data, field, pe_checksum(data, field))
    with open(sys.argv[1], "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
