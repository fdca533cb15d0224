#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Reads the resources back out of a built revicons library and checks them.

    check_resources.py LIBRARY ART_DIR [--res FILE] [--same LIBRARY ...] [--load]

LIBRARY is librevicons.so (resources in its ".rsrc_res" section) or
revicons.dll (its resource section).  ART_DIR holds the pixel maps the
images were drawn from.  --res also compares every resource byte for byte
with a compiled .res stream, --same with the resources of other builds of
the library, and --load loads the library into this process.  Exit status 77
means that none of the --same libraries exists (the test is skipped).
"""

import argparse
import ctypes
import os
import struct
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = os.path.join(HERE, "..", "..", "icons", "tools")
sys.path.insert(0, TOOLS)
import pixmap_icon  # noqa: E402
import resources  # noqa: E402

RT_ICON, RT_GROUP_ICON, RT_VERSION = 3, 14, 16
US_ENGLISH = 1033

BLACK, DARK_RED, DARK_GREEN, OLIVE = (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0)
NAVY, PURPLE, TEAL, LIGHT_GREY = (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192)
GREY, RED, GREEN, YELLOW = (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0)
BLUE, MAGENTA, CYAN, WHITE = (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)
STANDARD16 = [BLACK, DARK_RED, DARK_GREEN, OLIVE, NAVY, PURPLE, TEAL, LIGHT_GREY,
              GREY, RED, GREEN, YELLOW, BLUE, MAGENTA, CYAN, WHITE]

# image: width, bits per pixel, colour-table entries, colours-used field,
# image-size field, total bytes, pixel map
IMAGES = {
    1: (16, 4, 16, 0, 192, 296, "emblem16"),
    2: (32, 4, 16, 0, 640, 744, "emblem32"),
    3: (16, 8, 256, 256, 320, 1384, "mark10"),
    4: (16, 8, 256, 256, 320, 1384, "mark11"),
    5: (16, 8, 256, 256, 320, 1384, "mark12"),
    6: (16, 8, 256, 256, 320, 1384, "mark13"),
    7: (16, 8, 256, 256, 320, 1384, "mark14"),
}

# group: (width, height, colour count, bits per pixel, bytes, image) per entry
GROUPS = {
    1: [(16, 16, 16, 4, 296, 1), (32, 32, 16, 4, 744, 2)],
    10: [(16, 16, 0, 8, 1384, 3)],
    11: [(16, 16, 0, 8, 1384, 4)],
    12: [(16, 16, 0, 8, 1384, 5)],
    13: [(16, 16, 0, 8, 1384, 6)],
    14: [(16, 16, 0, 8, 1384, 7)],
}

STRINGS = [
    ("CompanyName", None),
    ("FileDescription", "SCCI Resources"),
    ("FileVersion", "R4.0"),
    ("InternalName", ""),
    ("LegalCopyright", None),
    ("OriginalFilename", "revicons.dll"),
    ("ProductName", "Sorvella Development Environments"),
    ("ProductVersion", "R4.0"),
]

CONFIG = argparse.Namespace()


def decode_image(dib):
    """The fields of an icon image, its colour table, indices and mask rows."""
    fields = struct.unpack_from("<IiiHHIIiiII", dib, 0)
    size, width, height2, planes, bits, compression, image_size, xres, yres, used, important = fields
    height = height2 // 2
    entries = used or (1 << bits)
    table = [struct.unpack_from("<BBBB", dib, 40 + 4 * i) for i in range(entries)]
    colour_at = 40 + 4 * entries
    stride = (width * bits + 31) // 32 * 4
    mask_stride = (width + 31) // 32 * 4
    mask_at = colour_at + stride * height
    indices, mask, padding = [], [], []
    for y in range(height):
        line = dib[colour_at + stride * (height - 1 - y):][:stride]
        mline = dib[mask_at + mask_stride * (height - 1 - y):][:mask_stride]
        indices.append([(line[x * bits // 8] >> (8 - bits - x * bits % 8)) & ((1 << bits) - 1)
                        for x in range(width)])
        mask.append([(mline[x // 8] >> (7 - x % 8)) & 1 for x in range(width)])
        padding.append(bytes(line[(width * bits + 7) // 8:]) + bytes(mline[(width + 7) // 8:]))
    return {
        "fields": fields, "table": table, "indices": indices, "mask": mask, "padding": padding,
        "end": mask_at + mask_stride * height,
    }


parse_version_block = resources.version_block


class Resources(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(CONFIG.library, "rb") as f:
            cls.raw = f.read()
        cls.all = resources.read(cls.raw)
        cls.by_key = {(r.type, r.name): r for r in cls.all}
        cls.maps = {name: pixmap_icon.parse(os.path.join(CONFIG.art, name + ".txt"))
                    for (_, _, _, _, _, _, name) in IMAGES.values()}

    def data(self, kind, name):
        self.assertIn((kind, name), self.by_key)
        return self.by_key[(kind, name)].data

    def test_exactly_the_resources_of_the_tables(self):
        expected = {(RT_ICON, n) for n in range(1, 8)} | {(RT_GROUP_ICON, n) for n in GROUPS} | {(RT_VERSION, 1)}
        self.assertEqual(sorted(expected), sorted((r.type, r.name) for r in self.all))
        self.assertEqual(len(self.all), len(expected), "each resource stored once")
        for r in self.all:
            self.assertEqual(US_ENGLISH, r.language, (r.type, r.name))
        for n in range(2, 10):
            self.assertNotIn((RT_GROUP_ICON, n), self.by_key)

    def test_group_directories(self):
        for group, entries in GROUPS.items():
            data = self.data(RT_GROUP_ICON, group)
            self.assertEqual(6 + 14 * len(entries), len(data), group)
            self.assertEqual((0, 1, len(entries)), struct.unpack_from("<HHH", data, 0), group)
            for i, (w, h, count, bits, size, image) in enumerate(entries):
                entry = struct.unpack_from("<BBBBHHIH", data, 6 + 14 * i)
                self.assertEqual((w, h, count, 0, 1, bits, size, image), entry, (group, i))
                self.assertEqual(size, len(self.data(RT_ICON, image)), (group, image))

    def test_image_headers_and_sizes(self):
        for image, (width, bits, entries, used, image_size, total, _) in IMAGES.items():
            data = self.data(RT_ICON, image)
            self.assertEqual(total, len(data), image)
            d = decode_image(data)
            self.assertEqual((40, width, 2 * width, 1, bits, 0, image_size, 0, 0, used, 0), d["fields"], image)
            self.assertEqual(entries, len(d["table"]), image)
            self.assertEqual(total, d["end"], image)
            self.assertEqual(total, 40 + 4 * entries + image_size, image)
            for row in d["padding"]:
                self.assertEqual(bytes(len(row)), row, f"image {image}: padding is zero")

    def test_palettes(self):
        for image in (1, 2):
            d = decode_image(self.data(RT_ICON, image))
            self.assertEqual([c + (0,) for c in [(b, g, r) for (r, g, b) in STANDARD16]], d["table"], image)
        for image in range(3, 8):
            d = decode_image(self.data(RT_ICON, image))
            table = d["table"]
            used = sorted({i for row in d["indices"] for i in row})
            in_use = max(used) + 1
            self.assertTrue(6 <= in_use <= 10, f"image {image}: {in_use} entries in use")
            self.assertEqual(list(range(in_use)), used, f"image {image}: every entry up to the last is drawn")
            for i, entry in enumerate(table):
                self.assertEqual(0, entry[3], f"image {image} entry {i}: reserved byte")
                if i >= in_use:
                    self.assertEqual((0, 0, 0, 0), entry, f"image {image} entry {i}: black")
            self.assertEqual(len(set(table[:in_use])), in_use, f"image {image}: entries in use differ")

    def rgb_rows(self, image):
        d = decode_image(self.data(RT_ICON, image))
        return [[None if m else d["table"][i][2::-1] for i, m in zip(irow, mrow)]
                for irow, mrow in zip(d["indices"], d["mask"])]

    def test_pixels_are_the_pixel_maps(self):
        for image, (_, _, _, _, _, _, name) in IMAGES.items():
            art = self.maps[name]
            expected = [[None if m else art.palette[i] for i, m in zip(irow, mrow)]
                        for irow, mrow in zip(art.indices, art.mask)]
            self.assertEqual(expected, self.rgb_rows(image), f"image {image} and {name}.txt")

    def test_masks(self):
        for image in (1, 2):
            d = decode_image(self.data(RT_ICON, image))
            self.assertEqual(0, sum(map(sum, d["mask"])), f"image {image} is fully opaque")
        for image in range(3, 8):
            d = decode_image(self.data(RT_ICON, image))
            mask = d["mask"]
            opaque = sum(row.count(0) for row in mask)
            self.assertTrue(16 < opaque < 200, f"image {image}: {opaque} pixels drawn")
            self.assertEqual(0, mask[0][0], f"image {image}: the arrow's head is in the corner")
            self.assertEqual(1, mask[0][8], f"image {image}: ground next to the arrow's head")
            self.assertEqual(1, mask[15][0], f"image {image}: bottom left corner")
            for y in range(16):
                for x in range(16):
                    if mask[y][x]:
                        self.assertEqual(0, d["indices"][y][x], f"image {image} ({x},{y}): black under the mask")
                        self.assertEqual(BLACK, d["table"][0][2::-1])

    def test_the_arrow_is_the_same_in_every_mark(self):
        rows = {image: self.rgb_rows(image) for image in range(3, 8)}
        arrow = [(x, y) for y in range(16) for x in range(16) if rows[3][y][x] is not None]
        self.assertTrue(arrow, "mark 10 draws its arrow")
        self.assertTrue(all(x < 8 and y < 10 for x, y in arrow), "the arrow keeps to the top left corner")
        colours = {rows[3][y][x] for x, y in arrow}
        self.assertIn(TEAL, colours)
        self.assertTrue(any(g > r and g > b for (r, g, b) in colours), "the arrow is green")
        for image in range(4, 8):
            for x, y in arrow:
                self.assertEqual(rows[3][y][x], rows[image][y][x], f"image {image} ({x},{y})")

    def test_second_figures(self):
        rows = {image: self.rgb_rows(image) for image in range(3, 8)}
        def region(image, left, top, right, bottom):
            return {rows[image][y][x] for y in range(top, bottom) for x in range(left, right)} - {None}
        # 10: nothing outside the arrow's corner
        self.assertEqual(set(), region(3, 8, 0, 16, 16) | region(3, 0, 10, 8, 16))
        # 11: a yellow plus at the top right, shaded in olive and grey; the lower half empty
        self.assertEqual({YELLOW, OLIVE, GREY}, region(4, 9, 0, 16, 8))
        self.assertEqual(set(), region(4, 0, 10, 16, 16))
        # 12: a yellow diamond, black outline and mark, over the right and lower part
        self.assertTrue({YELLOW, BLACK} <= region(5, 6, 6, 16, 16))
        self.assertEqual(set(), region(5, 8, 0, 16, 5))
        self.assertEqual(YELLOW, rows[5][10][7], "the diamond's fill left of the mark")
        self.assertEqual(BLACK, rows[5][9][10], "the exclamation mark")
        # 13: a grey padlock at the bottom right
        self.assertTrue(region(6, 8, 8, 16, 16) <= {GREY, LIGHT_GREY, BLACK})
        self.assertTrue({GREY, LIGHT_GREY} <= region(6, 8, 8, 16, 16))
        self.assertEqual(set(), region(6, 8, 0, 16, 7))
        # 14: the padlock of 13 in front of the diamond of 12
        for y in range(16):
            for x in range(16):
                if rows[6][y][x] is not None and (x >= 8 or y >= 10):
                    self.assertEqual(rows[6][y][x], rows[7][y][x], f"padlock ({x},{y})")
                elif rows[5][y][x] is not None and (x >= 8 or y >= 10):
                    self.assertEqual(rows[5][y][x], rows[7][y][x], f"diamond ({x},{y})")

    def test_emblem(self):
        for image, size, second in ((1, 16, BLACK), (2, 32, NAVY)):
            rows = self.rgb_rows(image)
            border = [rows[0][x] for x in range(size)] + [rows[size - 1][x] for x in range(size)] + \
                     [rows[y][0] for y in range(size)] + [rows[y][size - 1] for y in range(size)]
            self.assertEqual({OLIVE}, set(border), f"image {image}: olive border")
            # the corners between the border and the square on its corner
            ground = {rows[y][x] for y in range(size) for x in range(size)
                      if abs(x - (size - 1) / 2) + abs(y - (size - 1) / 2) >= 0.45 * size}
            ground -= {OLIVE}
            self.assertEqual({PURPLE, second}, ground, f"image {image}: chequered ground")
            c = size // 2
            self.assertEqual(BLACK, rows[c][c - 1], f"image {image}: black at the centre")
            places = {}
            for y in range(size):
                for x in range(size):
                    if abs(x - (size - 1) / 2) + abs(y - (size - 1) / 2) <= size // 2 - 2:
                        places.setdefault(rows[y][x], []).append((x - (size - 1) / 2, y - (size - 1) / 2))
            mean = {colour: (sum(p[0] for p in at) / len(at), sum(p[1] for p in at) / len(at))
                    for colour, at in places.items()}
            for colour in (CYAN, BLUE):
                self.assertTrue(mean[colour][0] < 0 and mean[colour][1] < 0, f"image {image}: {colour} upper left")
            for colour in (RED, DARK_RED):
                self.assertTrue(mean[colour][0] > 0 and mean[colour][1] < 1, f"image {image}: {colour} upper right")
            for colour in (YELLOW, WHITE, GREY):
                self.assertTrue(mean[colour][1] > 0, f"image {image}: {colour} along the lower side")

    def test_version_record(self):
        data = self.data(RT_VERSION, 1)
        key, kind, value, children, end, value_length = parse_version_block(data, 0)
        self.assertEqual(len(data), end)
        self.assertEqual(("VS_VERSION_INFO", 0, 52), (key, kind, value_length))
        fixed = struct.unpack("<13I", value)
        self.assertEqual((0xFEEF04BD, 0x00010000, 0x00040000, 0, 0x00040000, 0, 0x3F, 0,
                          0x00010004, 1, 0, 0, 0), fixed)
        self.assertEqual(["StringFileInfo", "VarFileInfo"], [c[0] for c in children])
        tables = children[0][3]
        self.assertEqual(["040904b0"], [t[0] for t in tables])
        entries = tables[0][3]
        self.assertEqual([k for k, _ in STRINGS], [e[0] for e in entries], "keys in their order")
        for (k, expected), entry in zip(STRINGS, entries):
            self.assertEqual(1, entry[1], f"{k} is text")
            text = entry[2].decode("utf-16-le")
            self.assertTrue(text.endswith("\0"), f"{k} ends in NUL")
            self.assertEqual(len(text), entry[5], f"{k}: value length counts the NUL")
            text = text[:-1]
            self.assertNotIn("\0", text, k)
            if expected is None:
                self.assertTrue(text.strip(), f"{k} is filled in")
            else:
                self.assertEqual(expected, text, k)
        var = children[1][3]
        self.assertEqual(["Translation"], [v[0] for v in var])
        self.assertEqual((0, 4), (var[0][1], var[0][5]))
        self.assertEqual((0x0409, 0x04B0), struct.unpack("<HH", var[0][2]))

    def test_the_library_has_no_code_to_call(self):
        if self.raw[:4] == b"\x7fELF":
            sections = {s[0]: s for s in resources.elf_sections(self.raw)}
            name, kind, flags, offset, size = sections[resources.ELF_SECTION]
            self.assertEqual(1, kind, "the resources are bytes of the file (PROGBITS)")
            self.assertEqual(2, flags & 7, "allocated, not writable, not executable")
            self.assertEqual(0, offset % 4)
            dynsym = sections[".dynsym"]
            wide = self.raw[4] == 2
            entsize = 24 if wide else 16
            defined = []
            for i in range(dynsym[4] // entsize):
                at = dynsym[3] + i * entsize
                if wide:
                    _, info, _, shndx = struct.unpack_from("<IBBH", self.raw, at)
                else:
                    info, _, shndx = struct.unpack_from("<BBH", self.raw, at + 12)
                if shndx != 0 and (info & 0xF) not in (3, 4):  # section and file symbols aside
                    defined.append(i)
            self.assertEqual([], defined, "no dynamic symbol is defined")
        else:
            pe = resources.PeFile(self.raw)
            self.assertTrue(pe.characteristics & 0x2000, "a DLL")
            self.assertNotEqual(0, pe.entry_point, "an entry routine")
            rva, size = pe.directory(0)
            if size:
                functions, names = struct.unpack_from("<II", self.raw, pe.offset(rva) + 20)
                self.assertEqual((0, 0), (functions, names), "no exports")
            rva, size = pe.directory(1)
            if size:
                self.assertEqual(bytes(20), self.raw[pe.offset(rva):pe.offset(rva) + 20], "no imports")
            # The entry routine returns TRUE and nothing more.
            code = self.raw[pe.offset(pe.entry_point):pe.offset(pe.entry_point) + 8]
            if pe.machine == 0x14C:
                self.assertEqual(b"\xb8\x01\x00\x00\x00\xc2\x0c\x00", code, "mov eax,1; ret 12")
            else:
                self.assertEqual(b"\xb8\x01\x00\x00\x00\xc3", code[:6], "mov eax,1; ret")

    def test_same_bytes_as_the_compiled_resource_stream(self):
        if not CONFIG.res:
            self.skipTest("no --res")
        with open(CONFIG.res, "rb") as f:
            compiled = resources.read_res(f.read())
        self.assertEqual(compiled, self.all)

    def test_same_resources_as_the_other_builds(self):
        if not CONFIG.same:
            self.skipTest("no --same")
        for other in CONFIG.same:
            self.assertEqual(self.all, resources.load(other), other)

    def test_loads(self):
        if not CONFIG.load:
            self.skipTest("no --load")
        library = ctypes.CDLL(os.path.abspath(CONFIG.library))
        self.assertIsNotNone(library)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("library")
    parser.add_argument("art")
    parser.add_argument("--res")
    parser.add_argument("--same", action="append", default=[])
    parser.add_argument("--load", action="store_true")
    parser.parse_args(namespace=CONFIG)
    if CONFIG.same:
        CONFIG.same = [p for p in CONFIG.same if os.path.exists(p)]
        if not CONFIG.same:
            print("check_resources.py: no other build of the library to compare with")
            return 77
    runner = unittest.TextTestRunner(verbosity=2)
    result = runner.run(unittest.defaultTestLoader.loadTestsFromTestCase(Resources))
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
