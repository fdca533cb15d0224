#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Checks that every source file git tracks names its licence in its first
lines (SPDX-License-Identifier: Apache-2.0); with --apply, adds the line
where it is missing.  Sources are C, C++, Java, CMake, shell, Python, batch
and resource files, the lists the build reads and the sanitizer
suppressions; data (registry files, pixel maps, corpora, images, Debian
control files) carries none.

usage: scripts/license-headers.py [--apply]"""
import subprocess
import sys
from pathlib import Path

TAG = "SPDX-License-Identifier: Apache-2.0"
FIRST_LINES = 5

# The line comment of each kind of source, by the end of its file name.
BY_SUFFIX = {
    ".c": "//", ".h": "//", ".cpp": "//", ".java": "//", ".rc": "//", ".h.in": "//",
    ".cmake": "#", ".cmake.in": "#", ".sh": "#", ".py": "#", ".list": "#", ".supp": "#",
    ".cmd": "rem",
}
# Sources known by their whole name.
BY_NAME = {"CMakeLists.txt": "#", "scc": "#", "run": "#"}


def comment_of(path: Path):
    if path.name in BY_NAME:
        return BY_NAME[path.name]
    for suffix in sorted(BY_SUFFIX, key=len, reverse=True):
        if path.name.endswith(suffix):
            return BY_SUFFIX[suffix]
    return None


def tracked_files(root: Path):
    """What git tracks; in a tree unpacked from an archive, every file but
    the build trees."""
    if (root / ".git").exists():
        return subprocess.run(["git", "ls-files", "-z"], cwd=root, check=True,
                              capture_output=True).stdout.decode("utf-8").split("\0")
    return [str(path.relative_to(root)) for path in root.rglob("*")
            if path.is_file() and path.relative_to(root).parts[0] not in {"build", "dist"}]


def with_tag(text: str, comment: str) -> str:
    lines = text.splitlines(keepends=True)
    # What must stay first: a #! line, a batch file's @echo off.
    at = 1 if lines and (lines[0].startswith("#!") or lines[0].lower().startswith("@echo off")) else 0
    newline = "\r\n" if lines and lines[0].endswith("\r\n") else "\n"
    lines.insert(at, f"{comment} {TAG}{newline}")
    return "".join(lines)


def main(argv) -> int:
    apply = argv[1:] == ["--apply"]
    if argv[1:] and not apply:
        print(__doc__.split("usage: ")[1], file=sys.stderr)
        return 2
    root = Path(__file__).resolve().parent.parent
    listed = tracked_files(root)
    missing = []
    for name in filter(None, listed):
        path = root / name
        comment = comment_of(path)
        if comment is None or path.is_symlink() or not path.is_file():
            continue
        with open(path, encoding="utf-8", newline="") as source:
            text = source.read()
        if TAG in "".join(text.splitlines(keepends=True)[:FIRST_LINES]):
            continue
        missing.append(name)
        if apply:
            with open(path, "w", encoding="utf-8", newline="") as source:
                source.write(with_tag(text, comment))
    if missing and not apply:
        print(f"{len(missing)} source files do not name their licence ({TAG}) "
              f"in their first {FIRST_LINES} lines:")
        for name in missing:
            print(f"  {name}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
