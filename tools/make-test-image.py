#!/usr/bin/env python3
"""Writes a deterministic 786432-byte test firmware image.

Every 64-byte block is different: it starts with its block number and is
filled from a generator seeded with that number, so a block that is dropped,
repeated or sent out of place changes what the printer receives.
"""
import struct
import sys

IMAGE_SIZE = 786432
BLOCK_SIZE = 64


def block(index: int) -> bytes:
    state = (index * 2654435761 + 0x9E3779B9) & 0xFFFFFFFF or 1
    out = bytearray(struct.pack("<I", index))
    while len(out) < BLOCK_SIZE:
        state ^= (state << 13) & 0xFFFFFFFF
        state ^= state >> 17
        state ^= (state << 5) & 0xFFFFFFFF
        out += struct.pack("<I", state)
    return bytes(out[:BLOCK_SIZE])


def main() -> int:
    data = b"".join(block(i) for i in range(IMAGE_SIZE // BLOCK_SIZE))
    assert len(data) == IMAGE_SIZE
    with open(sys.argv[1], "wb") as f:
        f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
