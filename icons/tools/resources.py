#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Reads the compiled resources of revicons back out of a built library.

    resources.py LIBRARY        lists type, name, language and size of each

Three containers are understood, told apart by their first bytes:

- a Windows DLL (PE file): the resource tree of its resource directory;
- an ELF shared object (librevicons.so): the section named ".rsrc_res",
  which holds the compiled resource stream (.res) byte for byte;
- a .res file itself: the 32-byte empty header entry, then one entry per
  resource, each a header (data size, header size, type, name, data
  version, memory flags, language, version, characteristics) and the data,
  both padded to 4 bytes, as windres and rc write it.

Each resource comes back as a Resource with a numeric or string type and
name, its language and its bytes.  version_info() reads a version record
(RT_VERSION) into its numbers and texts; PeFile also tells the header flags
that hardening sets (dll_characteristics) and whether base relocations are
there to move the image by.
"""

import struct
import sys
from collections import namedtuple

ELF_SECTION = ".rsrc_res"

Resource = namedtuple("Resource", "type name language data")


class FormatError(Exception):
    pass


def _res_id(data, offset):
    """A type or name of a .res header: 0xFFFF and a number, or a UTF-16 string."""
    (first,) = struct.unpack_from("<H", data, offset)
    if first == 0xFFFF:
        (number,) = struct.unpack_from("<H", data, offset + 2)
        return number, offset + 4
    end = offset
    while struct.unpack_from("<H", data, end)[0] != 0:
        end += 2
    return data[offset:end].decode("utf-16-le"), end + 2


def read_res(data):
    resources = []
    offset = 0
    first = True
    while offset < len(data):
        if len(data) - offset < 32:
            raise FormatError(f"a resource header cut short at {offset}")
        size, header_size = struct.unpack_from("<II", data, offset)
        kind, at = _res_id(data, offset + 8)
        name, at = _res_id(data, at)
        at = (at + 3) & ~3
        _, _, language, _, _ = struct.unpack_from("<IHHII", data, at)
        body = offset + header_size
        if body + size > len(data):
            raise FormatError(f"resource data cut short at {offset}")
        if first:
            if (size, header_size, kind, name) != (0, 32, 0, 0):
                raise FormatError("a .res stream begins with the empty 32-byte entry")
            first = False
        else:
            resources.append(Resource(kind, name, language, data[body:body + size]))
        offset = (body + size + 3) & ~3
    if first:
        raise FormatError("an empty .res stream")
    return resources


class PeFile:
    """The parts of a PE file that the readers here need."""

    def __init__(self, data):
        if data[:2] != b"MZ":
            raise FormatError("not a PE file")
        (pe,) = struct.unpack_from("<I", data, 0x3C)
        if data[pe:pe + 4] != b"PE\0\0":
            raise FormatError("no PE signature")
        self.machine, sections, _, _, _, optional_size, self.characteristics = \
            struct.unpack_from("<HHIIIHH", data, pe + 4)
        optional = pe + 24
        (magic,) = struct.unpack_from("<H", data, optional)
        if magic == 0x10B:
            directories = optional + 96
        elif magic == 0x20B:
            directories = optional + 112
        else:
            raise FormatError("unknown optional header")
        (self.entry_point,) = struct.unpack_from("<I", data, optional + 16)
        # At the same offset in the 32-bit and the 64-bit optional header.
        (self.dll_characteristics,) = struct.unpack_from("<H", data, optional + 70)
        self.wide = magic == 0x20B
        (count,) = struct.unpack_from("<I", data, directories - 4)
        self.directories = [struct.unpack_from("<II", data, directories + 8 * i) for i in range(count)]
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            name, vsize, rva, raw_size, raw_offset = struct.unpack_from("<8sIIII", data, table + 40 * i)
            self.sections.append((name.rstrip(b"\0").decode("ascii"), rva, vsize, raw_offset, raw_size))
        self.data = data

    def directory(self, index):
        return self.directories[index] if index < len(self.directories) else (0, 0)

    def offset(self, rva):
        for _, start, vsize, raw_offset, raw_size in self.sections:
            if start <= rva < start + max(vsize, raw_size):
                return raw_offset + rva - start
        raise FormatError(f"RVA {rva:#x} lies in no section")


def version_block(data, offset):
    """One node of a version record: (key, type, value bytes, children, end,
    value length as the record gives it)."""
    length, value_length, kind = struct.unpack_from("<HHH", data, offset)
    end = offset + length
    at = offset + 6
    key_end = at
    while struct.unpack_from("<H", data, key_end)[0] != 0:
        key_end += 2
    key = data[at:key_end].decode("utf-16-le")
    at = (key_end + 2 + 3) & ~3
    value_bytes = value_length * 2 if kind == 1 else value_length
    value = data[at:at + value_bytes]
    at = (at + value_bytes + 3) & ~3
    children = []
    while at < end:
        child = version_block(data, at)
        children.append(child)
        at = (child[4] + 3) & ~3
    return key, kind, value, children, end, value_length


VersionInfo = namedtuple("VersionInfo", "file_version product_version file_type strings")


def version_info(data):
    """The numbers ("4.0.0.0"), file type and texts of a version record:
    strings maps each StringFileInfo key to its text."""
    key, _, value, children, _, _ = version_block(data, 0)
    if key != "VS_VERSION_INFO" or len(value) < 52:
        raise FormatError("not a version record")
    fields = struct.unpack_from("<13I", value, 0)
    if fields[0] != 0xFEEF04BD:
        raise FormatError("no VS_FIXEDFILEINFO signature")

    def numbers(high, low):
        return "%d.%d.%d.%d" % (high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF)

    strings = {}
    for child in children:
        if child[0] != "StringFileInfo":
            continue
        for table in child[3]:
            for entry in table[3]:
                strings[entry[0]] = entry[2].decode("utf-16-le").rstrip("\0")
    return VersionInfo(numbers(fields[2], fields[3]), numbers(fields[4], fields[5]), fields[9], strings)


def read_pe(data):
    pe = PeFile(data)
    rva, size = pe.directory(2)
    if size == 0:
        return []
    base = pe.offset(rva)

    def directory(offset):
        named, numbered = struct.unpack_from("<HH", data, base + offset + 12)
        for i in range(named + numbered):
            ident, target = struct.unpack_from("<II", data, base + offset + 16 + 8 * i)
            if ident & 0x80000000:
                (length,) = struct.unpack_from("<H", data, base + (ident & 0x7FFFFFFF))
                start = base + (ident & 0x7FFFFFFF) + 2
                ident = data[start:start + 2 * length].decode("utf-16-le")
            yield ident, bool(target & 0x80000000), target & 0x7FFFFFFF

    resources = []
    for kind, sub, at in directory(0):
        if not sub:
            raise FormatError("a resource type without names")
        for name, sub2, at2 in directory(at):
            if not sub2:
                raise FormatError("a resource name without languages")
            for language, sub3, at3 in directory(at2):
                if sub3:
                    raise FormatError("a language entry that is a directory")
                data_rva, data_size, _, _ = struct.unpack_from("<IIII", data, base + at3)
                start = pe.offset(data_rva)
                resources.append(Resource(kind, name, language, data[start:start + data_size]))
    return resources


def elf_sections(data):
    """(name, type, flags, offset, size) of each section of an ELF file."""
    if data[:4] != b"\x7fELF":
        raise FormatError("not an ELF file")
    wide = data[4] == 2
    order = "<" if data[5] == 1 else ">"
    if wide:
        shoff, = struct.unpack_from(order + "Q", data, 0x28)
        entsize, count, names = struct.unpack_from(order + "HHH", data, 0x3A)
        layout = order + "IIQQQQIIQQ"
    else:
        shoff, = struct.unpack_from(order + "I", data, 0x20)
        entsize, count, names = struct.unpack_from(order + "HHH", data, 0x2E)
        layout = order + "IIIIIIIIII"
    headers = [struct.unpack_from(layout, data, shoff + i * entsize) for i in range(count)]
    strings = headers[names][4]
    sections = []
    for h in headers:
        name_at = strings + h[0]
        name = data[name_at:data.index(b"\0", name_at)].decode("ascii")
        sections.append((name, h[1], h[2], h[4], h[5]))
    return sections


def read_elf(data):
    for name, kind, _, offset, size in elf_sections(data):
        if name == ELF_SECTION:
            if kind == 8:  # SHT_NOBITS
                raise FormatError(f"{ELF_SECTION} holds no bytes")
            return read_res(data[offset:offset + size])
    raise FormatError(f"no {ELF_SECTION} section")


def read(data):
    if data[:4] == b"\x7fELF":
        return read_elf(data)
    if data[:2] == b"MZ":
        return read_pe(data)
    return read_res(data)


def load(path):
    with open(path, "rb") as f:
        return read(f.read())


TYPE_NAMES = {3: "RT_ICON", 14: "RT_GROUP_ICON", 16: "RT_VERSION"}


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    for r in load(argv[1]):
        print(f"{TYPE_NAMES.get(r.type, r.type)} {r.name} language {r.language}: {len(r.data)} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
