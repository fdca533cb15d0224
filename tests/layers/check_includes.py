#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Every #include "..." of the tree's C and C++ sources against the table of
which folder may use which: a header of a folder above or beside the
includer's fails the check, as does a source in a folder the table does not
name.

usage: check_includes.py ROOT          check the tree at ROOT
       check_includes.py --self-test   check the checker on trees of its own
"""
import os
import re
import shutil
import sys
import tempfile
import unittest

# What each folder may include besides its own headers, by folder or by
# single header; a folder's subfolders (platform/posix) belong to it unless
# named themselves.  The layers from the bottom: include/revbridge, platform,
# core, bridge/provider, bridge/binding; host, tools/doctor and
# providers/git stand beside the bridge and never use it.
ANY = "*"
ALLOWED = {
    "include/revbridge": [],
    "platform": [],
    "core": ["platform", "include/revbridge"],
    # Of the platform, the record knows its locks and clock, and frees the
    # library the core loaded.
    "bridge/provider": ["core", "include/revbridge", "platform/mutex.h", "platform/clock.h",
                        "platform/module.h"],
    # Of the platform, the natives know the locale conversions and locks.
    "bridge/binding": ["bridge/provider", "core", "include/revbridge", "platform/locale.h",
                       "platform/mutex.h"],
    "host": ["core", "platform", "include/revbridge"],
    # The benchmark of the bridge's record against revhost.
    "host/bench": ["bridge/provider", "core", "platform", "include/revbridge"],
    # revdoctor reports the git that revgit would run, from revgit's own
    # search: that one header of the provider, not a copy of its rules.
    "tools/doctor": ["core", "platform", "include/revbridge", "providers/git/git_program.h"],
    "providers/git": ["platform", "include/revbridge"],
    # revutil stands alone: nothing of revbridge is linked into it, so only
    # header-only helpers of the platform.
    "util": ["platform/ascii.h", "platform/utf16.h"],
    "icons": [],
    "bench": ["include/revbridge"],
    "cmake": [],
    # Tests reach whatever they test.
    "tests": [ANY],
}

# Headers the build generates, included without a folder.
GENERATED = {"revbridge_natives.h", "revutil_natives.h", "revicons_version.h"}

SOURCE = re.compile(r"\.(h|hpp|c|cc|cpp)$")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SKIPPED = {".git"}


def folder_of(relative):
    """The table's folder a file belongs to: the longest one that holds it."""
    best = None
    for folder in ALLOWED:
        if relative.startswith(folder + "/") and (best is None or len(folder) > len(best)):
            best = folder
    return best


def target_of(included):
    """The file below the tree's top that an include line names."""
    if included.startswith("revbridge/"):
        return "include/" + included
    return included


def allowed(folder, target):
    if target.startswith(folder + "/") and folder_of(target) == folder:
        return True
    for entry in ALLOWED[folder]:
        if entry == ANY or target == entry:
            return True
        if target.startswith(entry + "/") and folder_of(target) == entry:
            return True
    return False


def sources(root):
    for top, folders, names in os.walk(root):
        # The build trees and git's own folder, at the top.
        if top == root:
            folders[:] = [f for f in folders if f not in SKIPPED and not f.startswith("build")]
        folders.sort()
        for name in sorted(names):
            if SOURCE.search(name):
                path = os.path.join(top, name)
                yield os.path.relpath(path, root).replace(os.sep, "/"), path


def problems(root):
    found = []
    for relative, path in sources(root):
        folder = folder_of(relative)
        if folder is None:
            found.append("%s: in a folder the table of check_includes.py does not name" % relative)
            continue
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        for included in INCLUDE.findall(text):
            if "/" not in included:
                # Beside the source, at the top of its folder, or generated.
                places = [os.path.dirname(path), os.path.join(root, folder)]
                if not any(os.path.isfile(os.path.join(p, included)) for p in places) and \
                        included not in GENERATED:
                    found.append("%s: includes \"%s\", which is neither in its folder nor "
                                 "generated" % (relative, included))
                continue
            target = target_of(included)
            if not os.path.isfile(os.path.join(root, target)):
                found.append("%s: includes \"%s\", which is no file of the tree" % (relative, included))
            elif not allowed(folder, target):
                owner = folder_of(target) or os.path.dirname(target)
                found.append("%s: includes \"%s\", a header of %s/, which %s/ may not use"
                             % (relative, included, owner, folder))
    return found


class Checker(unittest.TestCase):
    """The checker on small trees: it must catch what it is there for."""

    def tree(self, files):
        root = tempfile.mkdtemp(prefix="revbridge-includes-")
        self.addCleanup(shutil.rmtree, root, ignore_errors=True)
        for relative, text in files.items():
            path = os.path.join(root, relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        return root

    def test_allowed_lines_pass(self):
        root = self.tree({
            "include/revbridge/scc_api.h": '#include "revbridge/abi.h"\n',
            "include/revbridge/abi.h": "",
            "platform/registry.h": "",
            "platform/posix/registry_posix.cpp": '#include "platform/registry.h"\n',
            "core/wire.h": '#include "platform/registry.h"\n#include "revbridge/scc_api.h"\n',
            "host/revhost.cpp": '#include "core/wire.h"\n#include <vector>\n',
            "util/host.h": "",
            "util/posix/host_posix.cpp": '#include "host.h"\n#include "platform/utf16.h"\n',
            "platform/utf16.h": "",
            "util/utility_natives.cpp": '#include "host.h"\n#include "revutil_natives.h"\n',
        })
        self.assertEqual(problems(root), [])

    def test_a_header_beside_or_above_fails(self):
        root = self.tree({
            "bridge/provider/trace.h": "",
            "core/wire.h": "",
            "platform/registry.h": "",
            "host/revhost.cpp": '#include "bridge/provider/trace.h"\n',
            "core/wire.cpp": '#include "bridge/provider/trace.h"\n',
            "platform/x.cpp": '#include "core/wire.h"\n',
            "bridge/provider/ops.cpp": '#include "platform/registry.h"\n',
        })
        found = problems(root)
        for source in ("host/revhost.cpp", "core/wire.cpp", "platform/x.cpp",
                       "bridge/provider/ops.cpp"):
            self.assertTrue(any(p.startswith(source + ":") for p in found), (source, found))
        self.assertEqual(len(found), 4, found)

    def test_a_folder_outside_the_table_and_a_missing_header_fail(self):
        root = self.tree({
            "newfolder/a.cpp": "",
            "core/b.cpp": '#include "core/nothing.h"\n#include "nothing.h"\n',
        })
        found = problems(root)
        self.assertEqual(len(found), 3, found)


def main():
    if sys.argv[1:] == ["--self-test"]:
        # The trees are made in a folder of this run's own, which must be
        # empty again at the end: nothing left in the system's /tmp.
        own = tempfile.mkdtemp(prefix="revbridge-includes-run-")
        tempfile.tempdir = own
        try:
            suite = unittest.defaultTestLoader.loadTestsFromTestCase(Checker)
            passed = unittest.TextTestRunner(verbosity=2).run(suite).wasSuccessful()
            left = sorted(os.listdir(own))
        finally:
            tempfile.tempdir = None
            shutil.rmtree(own, ignore_errors=True)
        if left:
            print("the self-test left its trees behind: %s" % ", ".join(left))
            return 1
        return 0 if passed else 1
    if len(sys.argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    found = problems(sys.argv[1])
    for problem in found:
        print(problem)
    print("%d include problem%s" % (len(found), "" if len(found) == 1 else "s"))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
