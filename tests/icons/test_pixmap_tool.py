#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Tests of icons/tools/pixmap_icon.py: the layout of the images it writes
and the pixel maps it refuses."""

import os
import struct
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "icons", "tools"))
import pixmap_icon  # noqa: E402


def pixmap(size="size 16 16", bits="bits 8", legend=(". transparent", "k 0 000000 black", "r 1 ff0000 red"),
           rows=None):
    rows = rows if rows is not None else ["k" + "." * 14 + "r"] + ["." * 16] * 14 + ["r" * 16]
    return "\n".join(["# a test map", size, bits, "legend", *legend, "pixels", *rows]) + "\n"


class PixmapTool(unittest.TestCase):
    def parse(self, text):
        with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False, encoding="utf-8") as f:
            f.write(text)
        try:
            return pixmap_icon.parse(f.name)
        finally:
            os.unlink(f.name)

    def test_an_8_bit_image(self):
        dib = pixmap_icon.dib(self.parse(pixmap()))
        self.assertEqual(1384, len(dib))
        self.assertEqual((40, 16, 32, 1, 8, 0, 320, 0, 0, 256, 0), struct.unpack_from("<IiiHHIIiiII", dib))
        self.assertEqual(bytes([0, 0, 0, 0, 0, 0, 255, 0]) + bytes(254 * 4), dib[40:40 + 1024])
        colour, mask = dib[1064:1064 + 256], dib[1320:]
        self.assertEqual(bytes([1] * 16), colour[:16], "the bottom row comes first")
        self.assertEqual(bytes([0] * 15 + [1]), colour[240:256], "the top row comes last")
        self.assertEqual(bytes([0, 0, 0, 0]), mask[:4], "bottom row opaque")
        self.assertEqual(bytes([0xFF, 0xFF, 0, 0]), mask[4:8], "a transparent row, padded")
        self.assertEqual(bytes([0x7F, 0xFE, 0, 0]), mask[60:64], "top row: both ends drawn")

    def test_a_4_bit_image(self):
        text = pixmap(bits="bits 4", legend=("k 0 000000 black", "w 15 ffffff white", "n 4 000080 navy"),
                      rows=["wn" + "k" * 14] + ["k" * 16] * 15)
        dib = pixmap_icon.dib(self.parse(text))
        self.assertEqual(296, len(dib))
        self.assertEqual((40, 16, 32, 1, 4, 0, 192, 0, 0, 0, 0), struct.unpack_from("<IiiHHIIiiII", dib))
        self.assertEqual(bytes([0x80, 0x80, 0x80, 0]), dib[40 + 4 * 8:40 + 4 * 9], "grey is entry 8")
        self.assertEqual(bytes([0xF4, 0, 0, 0, 0, 0, 0, 0]), dib[104 + 15 * 8:104 + 16 * 8], "top row")
        self.assertEqual(bytes(64), dib[232:], "opaque mask")

    def test_an_icon_file(self):
        images = [self.parse(pixmap()), self.parse(pixmap())]
        ico = pixmap_icon.ico(images)
        self.assertEqual((0, 1, 2), struct.unpack_from("<HHH", ico))
        self.assertEqual((16, 16, 0, 0, 1, 8, 1384, 38), struct.unpack_from("<BBBBHHII", ico, 6))
        self.assertEqual((16, 16, 0, 0, 1, 8, 1384, 38 + 1384), struct.unpack_from("<BBBBHHII", ico, 22))
        self.assertEqual(38 + 2 * 1384, len(ico))

    def test_refused_maps(self):
        opaque = ["k" * 15 + "r"] + ["k" * 16] * 15
        # what is wrong, the map, a part of the message
        cases = [
            ("a row too short", pixmap(rows=["." * 15] + ["." * 16] * 15), "15 pixels for a width of 16"),
            ("a row too long", pixmap(rows=["." * 17] + ["." * 16] * 15), "17 pixels for a width of 16"),
            ("a row missing", pixmap(rows=["." * 16] * 15), "15 pixel rows for a height of 16"),
            ("a row too many", pixmap(rows=["." * 16] * 17), "17 pixel rows for a height of 16"),
            ("a character not in the legend", pixmap(rows=["x" + "." * 15] + ["." * 16] * 15), "not in the legend: x"),
            ("a gap in the 8-bit table",
             pixmap(legend=(". transparent", "k 0 000000 black", "r 2 ff0000 red")), "without a gap"),
            ("a 4-bit colour not standard",
             pixmap(bits="bits 4", legend=("k 0 000000 black", "r 9 fe0000 red"), rows=opaque), "standard palette"),
            ("a 4-bit index out of range",
             pixmap(bits="bits 4", legend=("k 0 000000 black", "r 16 ff0000 red"), rows=opaque), "standard palette"),
            ("transparency over a colour",
             pixmap(legend=(". transparent", "r 0 ff0000 red", "k 1 000000 black")), "must be black"),
            ("a character twice",
             pixmap(legend=(". transparent", "k 0 000000 black", "k 1 ff0000 red")), "in the legend twice"),
            ("an index twice",
             pixmap(legend=(". transparent", "k 0 000000 black", "r 0 ff0000 red")), "share an index"),
            ("a bad colour", pixmap(legend=(". transparent", "k 0 0000 black", "r 1 ff0000 red")), "rrggbb"),
            ("a depth of 24", pixmap(bits="bits 24"), "bits must be 4 or 8"),
            ("no size", pixmap(size=""), "size and bits are required"),
        ]
        for what, text, message in cases:
            with self.subTest(what):
                with self.assertRaises(pixmap_icon.PixmapError) as caught:
                    self.parse(text)
                self.assertIn(message, str(caught.exception))
        # the same maps made right are taken
        self.parse(pixmap(bits="bits 4", legend=("k 0 000000 black", "r 9 ff0000 red"), rows=opaque))
        self.parse(pixmap())


if __name__ == "__main__":
    unittest.main(verbosity=2)
