#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Draws PNG previews of the icon images of a built revicons library.

    previews.py LIBRARY OUTDIR

writes OUTDIR/icon<N>.png for each RT_ICON N, every pixel drawn as a square
of 8 by 8, transparent where the mask is set.  The pictures come from the
resources as compiled, read back with resources.py, so they show exactly
what the library carries.
"""

import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import resources  # noqa: E402

SCALE = 8
RT_ICON = 3


def decode(dib):
    """Rows, top first, of (r, g, b, a) from an icon image."""
    _, width, height2, _, bits = struct.unpack_from("<IiiHH", dib, 0)
    (colours_used,) = struct.unpack_from("<I", dib, 32)
    height = height2 // 2
    entries = colours_used or (1 << bits)
    table = [struct.unpack_from("<BBBB", dib, 40 + 4 * i)[2::-1] for i in range(entries)]
    colour_at = 40 + 4 * entries
    stride = (width * bits + 31) // 32 * 4
    mask_at = colour_at + stride * height
    mask_stride = (width + 31) // 32 * 4
    rows = []
    for y in range(height):
        line = colour_at + stride * (height - 1 - y)
        mask_line = mask_at + mask_stride * (height - 1 - y)
        row = []
        for x in range(width):
            bit = x * bits
            index = (dib[line + bit // 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1)
            clear = (dib[mask_line + x // 8] >> (7 - x % 8)) & 1
            row.append(table[index] + ((0,) if clear else (255,)))
        rows.append(row)
    return rows


def png(rows, scale):
    width, height = len(rows[0]) * scale, len(rows) * scale
    raw = bytearray()
    for row in rows:
        line = b"".join(bytes(p) * scale for p in row)
        raw += (b"\0" + line) * scale
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + chunk(b"IEND", b""))


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    os.makedirs(argv[2], exist_ok=True)
    for r in resources.load(argv[1]):
        if r.type == RT_ICON:
            with open(os.path.join(argv[2], f"icon{r.name}.png"), "wb") as f:
                f.write(png(decode(r.data), SCALE))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
