#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Turns the text pixel maps of icons/art into icon files.

A pixel map is a text file: '#' lines are comments, then

    size <width> <height>
    bits <4 or 8>
    legend
    <char> transparent
    <char> <index> <rrggbb> <colour name>
    ...
    pixels
    <height rows of exactly <width> characters, top row first>

Every character of the pixel rows is one pixel, named in the legend.  The
transparent character sets the pixel's bit in the mask and gives it colour
index 0.  4-bit images use the standard 16-colour palette; their legend must
name its entries with their standard colours.  8-bit images have a table of
256 entries: the legend's entries, which must run 0, 1, 2, ... without a gap,
then black.

    pixmap_icon.py OUT.ico MAP.txt [MAP.txt ...]

writes an icon file with one image per map, in the order given; windres
turns each into an RT_ICON resource and the file into an RT_GROUP_ICON.
"""

import struct
import sys

# The standard 16-colour palette in its usual order.
STANDARD16 = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]


class PixmapError(Exception):
    pass


class Pixmap:
    """One image: its size, depth, colour table, colour indices and mask bits."""

    def __init__(self, width, height, bits, palette, indices, mask):
        self.width = width
        self.height = height
        self.bits = bits
        self.palette = palette  # 2**bits (r, g, b) entries
        self.indices = indices  # rows, top first, of colour indices
        self.mask = mask  # rows, top first, of 1 (transparent) or 0


def parse(path):
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    where = lambda n: f"{path}:{n + 1}"
    width = height = bits = None
    legend = {}
    rows = []
    section = None
    for n, line in enumerate(lines):
        if section == "pixels":
            if line == "" and n == len(lines) - 1:
                continue
            rows.append((n, line))
            continue
        text = line.strip()
        if not text or text.startswith("#"):
            continue
        words = text.split()
        if words[0] == "size" and len(words) == 3:
            width, height = int(words[1]), int(words[2])
        elif words[0] == "bits" and len(words) == 2:
            bits = int(words[1])
            if bits not in (4, 8):
                raise PixmapError(f"{where(n)}: bits must be 4 or 8")
        elif words[0] in ("legend", "pixels") and len(words) == 1:
            section = words[0]
        elif section == "legend":
            char = line.lstrip()[0]
            rest = line.lstrip()[1:].split()
            if char in legend:
                raise PixmapError(f"{where(n)}: '{char}' is in the legend twice")
            if rest == ["transparent"]:
                legend[char] = None
            elif len(rest) >= 3:
                rgb = bytes.fromhex(rest[1])
                if len(rgb) != 3:
                    raise PixmapError(f"{where(n)}: colour must be rrggbb")
                legend[char] = (int(rest[0]), tuple(rgb))
            else:
                raise PixmapError(f"{where(n)}: bad legend line")
        else:
            raise PixmapError(f"{where(n)}: unexpected line")
    if None in (width, height, bits):
        raise PixmapError(f"{path}: size and bits are required")

    colours = {v[0]: v[1] for v in legend.values() if v is not None}
    if len(colours) != len([v for v in legend.values() if v is not None]):
        raise PixmapError(f"{path}: two legend characters share an index")
    if bits == 4:
        for index, rgb in colours.items():
            if not 0 <= index < 16 or STANDARD16[index] != rgb:
                raise PixmapError(f"{path}: index {index} is not {rgb} in the standard palette")
        palette = list(STANDARD16)
    else:
        if sorted(colours) != list(range(len(colours))):
            raise PixmapError(f"{path}: the colour indices must run from 0 without a gap")
        palette = [colours[i] for i in range(len(colours))] + [(0, 0, 0)] * (256 - len(colours))
    if None in legend.values() and palette[0] != (0, 0, 0):
        raise PixmapError(f"{path}: transparent pixels take index 0, which must be black")

    if len(rows) != height:
        raise PixmapError(f"{path}: {len(rows)} pixel rows for a height of {height}")
    indices, mask = [], []
    for n, row in rows:
        if len(row) != width:
            raise PixmapError(f"{where(n)}: {len(row)} pixels for a width of {width}")
        unknown = set(row) - set(legend)
        if unknown:
            raise PixmapError(f"{where(n)}: not in the legend: {''.join(sorted(unknown))}")
        indices.append([0 if legend[c] is None else legend[c][0] for c in row])
        mask.append([1 if legend[c] is None else 0 for c in row])
    return Pixmap(width, height, bits, palette, indices, mask)


def _rows(values, bits, width):
    """Packs rows of values of `bits` bits, bottom row first, each padded to 4 bytes."""
    stride = (width * bits + 31) // 32 * 4
    out = bytearray()
    for row in reversed(values):
        packed = bytearray(stride)
        for x, v in enumerate(row):
            bit = x * bits
            packed[bit // 8] |= v << (8 - bits - bit % 8)
        out += packed
    return bytes(out)


def dib(image):
    """The icon image: BITMAPINFOHEADER, colour table, colour bitmap, mask."""
    colour = _rows(image.indices, image.bits, image.width)
    mask = _rows(image.mask, 1, image.width)
    colours_used = 256 if image.bits == 8 else 0
    header = struct.pack("<IiiHHIIiiII", 40, image.width, 2 * image.height, 1, image.bits,
                         0, len(colour) + len(mask), 0, 0, colours_used, 0)
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in image.palette)
    return header + table + colour + mask


def ico(images):
    """An icon file: ICONDIR, one ICONDIRENTRY per image, the images."""
    head = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, data = b"", b""
    for image in images:
        body = dib(image)
        count = 16 if image.bits == 4 else 0
        entries += struct.pack("<BBBBHHII", image.width % 256, image.height % 256, count, 0,
                               1, image.bits, len(body), offset + len(data))
        data += body
    return head + entries + data


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        images = [parse(p) for p in argv[2:]]
    except (PixmapError, ValueError, OSError) as e:
        print(f"pixmap_icon.py: {e}", file=sys.stderr)
        return 1
    with open(argv[1], "wb") as f:
        f.write(ico(images))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
