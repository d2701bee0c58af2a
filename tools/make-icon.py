#!/usr/bin/env python3
"""Writes the tool's icon, a small printer, as a Windows .ico file.

The file holds nine uncompressed DIB images, in this order: 48, 32 and 16
pixels square at 4 bits per pixel, the same at 8 bits, the same at 24 bits.
Each image has its colour bitmap followed by its 1-bit transparency (AND)
mask. The picture is drawn on a 16 x 16 grid and scaled by whole factors, so
every size shows the same shapes with no blurred edges. Output depends on
nothing but this script: the same bytes on every run.

usage: make-icon.py OUTPUT.ico
"""
import struct
import sys

GRID = 16
SIZES = (48, 32, 16)
BIT_DEPTHS = (4, 8, 24)

# Colours by role, as (red, green, blue). The palettes below decide how close
# the 4- and 8-bit images come to them.
OUTLINE = (64, 64, 64)
BODY = (200, 204, 210)
BODY_TOP = (150, 156, 166)
PAPER = (255, 255, 255)
INK = (96, 96, 96)
SLOT = (24, 24, 24)
LED = (0, 200, 60)

# Rectangles on the 16 x 16 grid, (left, top, right, bottom) inclusive,
# painted in order; later ones cover earlier ones. Pixels that none covers
# are transparent.
PICTURE = (
    # sheet waiting at the back
    ((4, 1, 11, 5), OUTLINE),
    ((5, 2, 10, 5), PAPER),
    # printer body with a darker top
    ((1, 5, 14, 12), OUTLINE),
    ((2, 6, 13, 11), BODY),
    ((2, 6, 13, 7), BODY_TOP),
    # status lamp
    ((12, 8, 12, 8), LED),
    # output slot and the printed sheet coming out of it
    ((3, 10, 12, 10), SLOT),
    ((4, 11, 11, 15), OUTLINE),
    ((5, 11, 10, 14), PAPER),
    ((6, 12, 9, 12), INK),
    ((6, 14, 8, 14), INK),
)


def vga_palette():
    """The 16 colours that every Windows display shows, in the usual order."""
    return [
        (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
        (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
        (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
        (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
    ]


def palette_256():
    """The 16 standard colours, a 6 x 6 x 6 colour cube and 24 greys."""
    levels = (0, 51, 102, 153, 204, 255)
    cube = [(r, g, b) for r in levels for g in levels for b in levels]
    greys = [(v, v, v) for v in range(8, 248, 10)]
    colours = vga_palette() + cube + greys
    assert len(colours) == 256
    return colours


def nearest(palette, colour):
    def distance(entry):
        return sum((a - b) ** 2 for a, b in zip(entry, colour))
    return min(range(len(palette)), key=lambda i: (distance(palette[i]), i))


def grid_picture():
    """The picture as a 16 x 16 list of rows; None marks transparency."""
    cells = [[None] * GRID for _ in range(GRID)]
    for (left, top, right, bottom), colour in PICTURE:
        for y in range(top, bottom + 1):
            for x in range(left, right + 1):
                cells[y][x] = colour
    return cells


def shaded(colour, y, size):
    """True-colour images get a soft light-from-above on the printer body."""
    if colour != BODY:
        return colour
    step = 24 * y // size
    return tuple(max(0, c - step) for c in colour)


def row_bytes(bits_per_row):
    return (bits_per_row + 31) // 32 * 4


def pack_row(values, bit_count):
    """One bitmap row, padded to a multiple of four bytes."""
    out = bytearray()
    if bit_count == 24:
        for blue, green, red in values:
            out += bytes((blue, green, red))
    elif bit_count == 8:
        out += bytes(values)
    else:
        per_byte = 8 // bit_count
        for i in range(0, len(values), per_byte):
            byte = 0
            for j, value in enumerate(values[i:i + per_byte]):
                byte |= value << (8 - bit_count * (j + 1))
            out.append(byte)
    out += bytes(row_bytes(len(values) * bit_count) - len(out))
    return bytes(out)


def image(size, bit_count):
    """One icon image: BITMAPINFOHEADER, palette, colour rows, mask rows."""
    cells = grid_picture()
    scale = size // GRID
    palette = {4: vga_palette(), 8: palette_256()}.get(bit_count, [])

    colour_rows, mask_rows = [], []
    for y in range(size):
        colours, mask = [], []
        for x in range(size):
            colour = cells[y // scale][x // scale]
            mask.append(1 if colour is None else 0)
            if colour is None:
                colour = (0, 0, 0)  # transparent pixels are black under the mask
            if bit_count == 24:
                red, green, blue = shaded(colour, y, size)
                colours.append((blue, green, red))
            else:
                colours.append(nearest(palette, colour))
        colour_rows.append(pack_row(colours, bit_count))
        mask_rows.append(pack_row(mask, 1))

    # DIB rows run from the bottom up.
    pixels = b"".join(reversed(colour_rows)) + b"".join(reversed(mask_rows))
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bit_count, 0,
                         len(pixels), 0, 0, 0, 0)
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    return header + table + pixels


def icon_file():
    images = [(size, bits, image(size, bits))
              for bits in BIT_DEPTHS for size in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, bits, data in images:
        colour_count = 1 << bits if bits < 8 else 0
        out += struct.pack("<BBBBHHII", size, size, colour_count, 0, 1, bits,
                           len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, _, data in images)


def main() -> int:
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    with open(sys.argv[1], "wb") as f:
        f.write(icon_file())
    return 0


if __name__ == "__main__":
    sys.exit(main())
