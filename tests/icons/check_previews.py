#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Checks that the PNG previews in icons/previews show the built images.

    check_previews.py LIBRARY PREVIEW_DIR

Each RT_ICON N of the library must have PREVIEW_DIR/iconN.png, 8 times its
size, every pixel an 8 by 8 square of its colour, transparent where the mask
is set.  After a change of the art, `cmake --build <build> --target
revicons_previews` draws them again.
"""

import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_resources import RT_ICON, decode_image, resources  # noqa: E402

SCALE = 8


def read_png(path):
    """Width, height and rows of (r, g, b, a) of an 8-bit RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG file")
    at, idat, header = 8, b"", None
    while at < len(data):
        (length,) = struct.unpack_from(">I", data, at)
        kind = data[at + 4:at + 8]
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if (depth, colour, interlace) != (8, 6, 0):
        raise ValueError(f"{path}: not 8-bit RGBA without interlace")
    raw = zlib.decompress(idat)
    stride = width * 4
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - 4] if i >= 4 else 0
            up = previous[i]
            corner = previous[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        rows.append([tuple(line[x * 4:x * 4 + 4]) for x in range(width)])
        previous = line
    return width, height, rows


def main(argv):
    library, folder = argv[1], argv[2]
    failures = 0
    icons = [r for r in resources.load(library) if r.type == RT_ICON]
    expected_files = {f"icon{r.name}.png" for r in icons}
    extra = {f for f in os.listdir(folder) if f.endswith(".png")} - expected_files
    if extra:
        print(f"previews of no image: {sorted(extra)}")
        failures += 1
    for r in icons:
        d = decode_image(r.data)
        width = d["fields"][1]
        path = os.path.join(folder, f"icon{r.name}.png")
        if not os.path.exists(path):
            print(f"{path}: missing")
            failures += 1
            continue
        w, h, rows = read_png(path)
        if (w, h) != (width * SCALE, width * SCALE):
            print(f"{path}: {w}x{h}, not {width * SCALE}x{width * SCALE}")
            failures += 1
            continue
        wrong = 0
        for y in range(h):
            for x in range(w):
                index = d["indices"][y // SCALE][x // SCALE]
                if d["mask"][y // SCALE][x // SCALE]:
                    good = rows[y][x][3] == 0
                else:
                    b, g, rr, _ = d["table"][index]
                    good = rows[y][x] == (rr, g, b, 255)
                wrong += not good
        if wrong:
            print(f"{path}: {wrong} pixels differ from image {r.name}")
            failures += 1
        else:
            print(f"{path}: shows image {r.name}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
