#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Each entry of a release archive once.

usage: archive_entries.py FILE...          rewrite each .tar.gz or .zip in place
       archive_entries.py --check FILE...  exit 1 naming any entry listed twice

cpack puts every component of an archive in turn into the one tree, and
writes a folder's entry again for each component that has files below it
(share/ four times).  The rewrite keeps the first entry of each name, with
its modes, owner and times, and drops the repeats; files are never repeated
(one install rule owns each), so only folders go.
"""
import collections
import os
import sys
import tarfile
import zipfile


def names(path):
    if path.endswith(".zip"):
        with zipfile.ZipFile(path) as archive:
            return [info.filename for info in archive.infolist()]
    with tarfile.open(path) as archive:
        return [member.name.rstrip("/") + ("/" if member.isdir() else "") for member in archive.getmembers()]


def repeated(path):
    return sorted(name for name, count in collections.Counter(names(path)).items() if count > 1)


def rewrite(path):
    temporary = path + ".tmp"
    seen = set()
    if path.endswith(".zip"):
        with zipfile.ZipFile(path) as source, zipfile.ZipFile(temporary, "w") as target:
            for info in source.infolist():
                if info.filename in seen:
                    if not info.is_dir():
                        sys.exit("archive_entries.py: %s: the file %s twice" % (path, info.filename))
                    continue
                seen.add(info.filename)
                target.writestr(info, source.read(info), compress_type=info.compress_type)
    else:
        with tarfile.open(path) as source, tarfile.open(temporary, "w:gz", format=source.format) as target:
            for member in source.getmembers():
                name = member.name.rstrip("/")
                if name in seen:
                    if not member.isdir():
                        sys.exit("archive_entries.py: %s: the file %s twice" % (path, name))
                    continue
                seen.add(name)
                target.addfile(member, source.extractfile(member) if member.isfile() else None)
    os.replace(temporary, path)


def main(argv):
    check = argv[:1] == ["--check"]
    files = argv[1:] if check else argv
    if not files:
        sys.stderr.write(__doc__)
        return 2
    status = 0
    for path in files:
        if check:
            twice = repeated(path)
            if twice:
                print("%s lists these more than once: %s" % (os.path.basename(path), " ".join(twice)))
                status = 1
            else:
                print("%s: each of its %d entries once" % (os.path.basename(path), len(names(path))))
        else:
            rewrite(path)
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
