#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Compiles revicons.rc into the resource stream (.res) without a Windows tool.

    compile_rc.py SCRIPT OUTPUT [-I FOLDER]...

The stream is the one windres writes for the same script, byte for byte
(a test compares the two wherever windres is installed), so a Linux build
needs no mingw-w64.  The script language understood is what revicons.rc
uses: #define of a name to a number, a string or a list of numbers,
#include of a header of such lines (winresrc.h is known by its names
below), one LANGUAGE statement, "ID ICON file" lines and one VERSIONINFO
block of StringFileInfo and VarFileInfo.  Anything else is an error.
"""

import argparse
import os
import re
import struct
import sys

# The names of winresrc.h that a script may use, with their values.
WINRESRC = {
    "LANG_ENGLISH": 0x09,
    "SUBLANG_ENGLISH_US": 0x01,
    "VS_VERSION_INFO": 1,
    "VS_FFI_FILEFLAGSMASK": 0x3F,
    "VOS_DOS_WINDOWS32": 0x00010004,
    "VOS_NT_WINDOWS32": 0x00040004,
    "VOS__WINDOWS32": 0x00000004,
    "VFT_APP": 0x1,
    "VFT_DLL": 0x2,
    "VFT2_UNKNOWN": 0x0,
}

RT_ICON = 3
RT_GROUP_ICON = 14
RT_VERSION = 16
# The memory flags windres gives each type: MOVEABLE | DISCARDABLE for the
# images and their groups, none for the version record.
FLAGS_ICON = 0x1010
FLAGS_GROUP = 0x1010
FLAGS_VERSION = 0x0000


class ScriptError(Exception):
    pass


def pad4(data):
    return data + b"\0" * (-len(data) % 4)


def entry(kind, name, language, flags, data):
    """One .res entry: its header, then its data, both padded to 4 bytes."""
    header = struct.pack("<HHHH", 0xFFFF, kind, 0xFFFF, name)
    header += struct.pack("<IHHII", 0, flags, language, 0, 0)
    return struct.pack("<II", len(data), 8 + len(header)) + header + pad4(data)


def read_lines(path, folders, defines):
    """The lines of a script with its #include files in place and its
    #define lines taken into DEFINES; comments are removed."""
    with open(path, encoding="utf-8") as stream:
        text = stream.read()
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"//[^\n]*", "", text)
    lines = []
    for line in text.splitlines():
        line = line.strip()
        if not line:
            continue
        include = re.fullmatch(r'#include\s+[<"]([^>"]+)[>"]', line)
        if include:
            name = include.group(1)
            if name == "winresrc.h":
                defines.update(WINRESRC)
                continue
            for folder in [os.path.dirname(path)] + folders:
                candidate = os.path.join(folder, name)
                if os.path.exists(candidate):
                    lines += read_lines(candidate, folders, defines)
                    break
            else:
                raise ScriptError(f"{path}: {name} not found")
            continue
        define = re.fullmatch(r"#define\s+(\w+)\s+(.*)", line)
        if define:
            defines[define.group(1)] = define.group(2).strip()
            continue
        if line.startswith("#"):
            raise ScriptError(f"{path}: not understood: {line}")
        lines.append(line)
    return lines


def expand(token, defines):
    seen = 0
    while isinstance(token, str) and token in defines and seen < 16:
        token = defines[token]
        seen += 1
    return token


def number(token, defines):
    value = expand(token.strip(), defines)
    if isinstance(value, int):
        return value
    try:
        return int(value, 0)
    except ValueError:
        raise ScriptError(f"not a number: {token}") from None


def numbers(text, defines):
    text = expand(text.strip(), defines)
    return [number(part, defines) for part in str(text).split(",")]


def string(token, defines):
    value = expand(token.strip(), defines)
    match = re.fullmatch(r'"((?:[^"\\]|\\.)*)"', str(value))
    if not match:
        raise ScriptError(f"not a string: {token}")
    return match.group(1).encode("latin-1").decode("unicode_escape")


def icon_entries(icons, language, folders):
    """The RT_ICON images, numbered from 1 in the order of the script, and
    one RT_GROUP_ICON for each icon file, which names its images."""
    images = []
    groups = []
    next_image = 1
    for name, path in icons:
        for folder in [""] + folders:
            candidate = os.path.join(folder, path)
            if os.path.exists(candidate):
                break
        else:
            raise ScriptError(f"icon file {path} not found")
        with open(candidate, "rb") as stream:
            data = stream.read()
        reserved, kind, count = struct.unpack_from("<HHH", data, 0)
        if reserved != 0 or kind != 1:
            raise ScriptError(f"{path}: not an icon file")
        group = struct.pack("<HHH", 0, 1, count)
        for index in range(count):
            width, height, colours, zero, planes, bits, size, offset = struct.unpack_from(
                "<BBBBHHII", data, 6 + 16 * index)
            images.append(entry(RT_ICON, next_image, language, FLAGS_ICON, data[offset:offset + size]))
            group += struct.pack("<BBBBHHIH", width, height, colours, zero, planes, bits, size, next_image)
            next_image += 1
        groups.append(entry(RT_GROUP_ICON, name, language, FLAGS_GROUP, group))
    return images + groups


def block(key, value, kind, children):
    """A node of the version record: length, value length, type, key, the
    value and the children, each aligned to 4 bytes."""
    key_bytes = (key + "\0").encode("utf-16-le")
    if kind == 1:
        value_bytes = value
        value_length = len(value) // 2
    else:
        value_bytes = value
        value_length = len(value)
    body = struct.pack("<HHH", 0, value_length, kind) + key_bytes
    body = pad4(body)
    if value_bytes:
        body += value_bytes
    for child in children:
        body = pad4(body) + child
    return struct.pack("<H", len(body)) + body[2:]


def version_entry(lines, defines, language):
    """The RT_VERSION record of a VERSIONINFO statement and its block."""
    fixed = {}
    at = 0
    while lines[at] != "BEGIN":
        keyword, _, rest = lines[at].partition(" ")
        fixed[keyword] = rest.strip()
        at += 1

    def parse_block(start):
        """The children of the BEGIN at START, and the index after its END."""
        children = []
        index = start + 1
        while lines[index] != "END":
            line = lines[index]
            match = re.fullmatch(r'BLOCK\s+"([^"]*)"', line)
            if match:
                inner, index = parse_block(index + 1)
                children.append(("block", match.group(1), inner))
                continue
            match = re.fullmatch(r'VALUE\s+"([^"]*)"\s*,\s*(.*)', line)
            if not match:
                raise ScriptError(f"not understood in VERSIONINFO: {line}")
            children.append(("value", match.group(1), match.group(2)))
            index += 1
        return children, index + 1

    children, _ = parse_block(at)

    def make(node, under):
        kind, key, content = node
        if kind == "block":
            return block(key, b"", 1, [make(child, key) for child in content])
        if under == "VarFileInfo":
            value = b"".join(struct.pack("<H", n) for n in numbers(content, defines))
            return block(key, value, 0, [])
        return block(key, (string(content, defines) + "\0").encode("utf-16-le"), 1, [])

    file_version = numbers(fixed["FILEVERSION"], defines)
    product_version = numbers(fixed["PRODUCTVERSION"], defines)
    fixed_info = struct.pack(
        "<13I", 0xFEEF04BD, 0x00010000,
        (file_version[0] << 16) | file_version[1], (file_version[2] << 16) | file_version[3],
        (product_version[0] << 16) | product_version[1], (product_version[2] << 16) | product_version[3],
        number(fixed["FILEFLAGSMASK"], defines), number(fixed["FILEFLAGS"], defines),
        number(fixed["FILEOS"], defines), number(fixed["FILETYPE"], defines),
        number(fixed["FILESUBTYPE"], defines), 0, 0)
    record = block("VS_VERSION_INFO", fixed_info, 0, [make(child, "") for child in children])
    return entry(RT_VERSION, number("VS_VERSION_INFO", defines), language, FLAGS_VERSION, record)


def compile_script(path, folders):
    defines = {}
    lines = read_lines(path, folders, defines)
    language = 0
    icons = []
    version = None
    index = 0
    while index < len(lines):
        line = lines[index]
        match = re.fullmatch(r"LANGUAGE\s+(\w+)\s*,\s*(\w+)", line)
        if match:
            language = number(match.group(1), defines) | (number(match.group(2), defines) << 10)
            index += 1
            continue
        match = re.fullmatch(r'(\w+)\s+ICON\s+"([^"]+)"', line)
        if match:
            icons.append((number(match.group(1), defines), match.group(2)))
            index += 1
            continue
        if re.fullmatch(r"\w+\s+VERSIONINFO", line) and version is None:
            end = index + 1
            depth = 0
            while True:
                if lines[end] == "BEGIN":
                    depth += 1
                elif lines[end] == "END":
                    depth -= 1
                    if depth == 0:
                        break
                end += 1
            version = version_entry(lines[index + 1:end + 1], defines, language)
            index = end + 1
            continue
        raise ScriptError(f"{path}: not understood: {line}")
    stream = struct.pack("<IIHHHHIHHII", 0, 32, 0xFFFF, 0, 0xFFFF, 0, 0, 0, 0, 0, 0)
    stream += b"".join(icon_entries(icons, language, folders))
    if version is not None:
        stream += version
    return stream


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("script")
    parser.add_argument("output")
    parser.add_argument("-I", dest="folders", action="append", default=[])
    args = parser.parse_args()
    try:
        data = compile_script(args.script, args.folders)
    except (ScriptError, OSError, KeyError, IndexError) as error:
        print(f"compile_rc.py: {error}", file=sys.stderr)
        return 1
    with open(args.output, "wb") as stream:
        stream.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
