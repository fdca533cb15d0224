#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Checks what a built revutil library exports and what it needs.

    check_library.py NAMES LIBRARY [LIBRARY ...]

NAMES is the file of the names revutil exports, one a line, as the build
made them from util/natives.list (revutil.exports).  For each library
(librevutil.so or revutil.dll; missing ones are passed over, and exit
status 77 means none exists): exactly those natives of Utility are
exported, under their plain JNI names (no stdcall decoration on 32-bit
Windows either), and nothing of revbridge or revicons is linked.
"""

import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "icons", "tools"))
from resources import PeFile, elf_sections  # noqa: E402

def cstring(data, at):
    return data[at:data.index(b"\0", at)].decode("ascii")


def elf(data):
    sections = {s[0]: s for s in elf_sections(data)}
    _, _, _, sym_at, sym_size = sections[".dynsym"]
    _, _, _, str_at, _ = sections[".dynstr"]
    exported = []
    for i in range(sym_size // 24):
        name, info, _, shndx = struct.unpack_from("<IBBH", data, sym_at + 24 * i)
        if shndx != 0 and (info & 0xF) not in (3, 4) and name:
            exported.append(cstring(data, str_at + name))
    _, _, _, dyn_at, dyn_size = sections[".dynamic"]
    needed = []
    for i in range(dyn_size // 16):
        tag, value = struct.unpack_from("<qQ", data, dyn_at + 16 * i)
        if tag == 1:
            needed.append(cstring(data, str_at + value))
    return sorted(exported), needed


def pe(data):
    f = PeFile(data)
    rva, size = f.directory(0)
    exported = []
    if size:
        at = f.offset(rva)
        names, name_table = struct.unpack_from("<I", data, at + 24)[0], struct.unpack_from("<I", data, at + 32)[0]
        functions = struct.unpack_from("<I", data, at + 20)[0]
        if functions != names:
            return None, [f"{functions} functions for {names} names"]
        for i in range(names):
            (name_rva,) = struct.unpack_from("<I", data, f.offset(name_table) + 4 * i)
            exported.append(cstring(data, f.offset(name_rva)))
    needed = []
    rva, size = f.directory(1)
    if size:
        at = f.offset(rva)
        while True:
            descriptor = struct.unpack_from("<5I", data, at)
            if descriptor == (0, 0, 0, 0, 0):
                break
            needed.append(cstring(data, f.offset(descriptor[3])))
            at += 20
    return sorted(exported), needed


def main(argv):
    with open(argv[1], encoding="ascii") as f:
        names = sorted(line.strip() for line in f if line.strip())
    if not names:
        print(f"check_library.py: no names in {argv[1]}")
        return 1
    libraries = [p for p in argv[2:] if os.path.exists(p)]
    if not libraries:
        print("check_library.py: none of the libraries has been built")
        return 77
    failures = 0
    for path in libraries:
        with open(path, "rb") as f:
            data = f.read()
        exported, needed = elf(data) if data[:4] == b"\x7fELF" else pe(data)
        print(f"{path}: exports {exported}, needs {needed}")
        if exported != names:
            print(f"{path}: exports should be exactly {names}")
            failures += 1
        if any("revbridge" in n.lower() or "revicons" in n.lower() or "revplatform" in n.lower() for n in needed):
            print(f"{path}: needs a library of its own system")
            failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
