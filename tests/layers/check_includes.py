#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Every #include "..." of the tree's C and C++ sources against what each
folder may use, as the folder's USES file declares it: a header of a folder
above or beside the includer's fails the check, as does a source in a folder
that declares nothing.

A folder's USES file names, one a line, the folders (with their subfolders
that have no USES of their own) and single headers the folder may include
besides its own; "*" lets it use anything; "#" starts a comment.  The build
gives each target the include roots of the same file (cmake/Layers.cmake).

usage: check_includes.py ROOT          check the tree at ROOT
       check_includes.py --print ROOT  print each folder's uses
       check_includes.py --self-test   check the checker on trees of its own
"""
import os
import re
import shutil
import sys
import tempfile
import unittest

ANY = "*"
DECLARATION = "USES"


def declarations(root):
    """Each folder that has a USES file, with what the file names."""
    table = {}
    for top, folders, names in os.walk(root):
        if top == root:
            folders[:] = [f for f in folders if f not in SKIPPED and not f.startswith("build")]
        folders.sort()
        if DECLARATION in names:
            folder = os.path.relpath(top, root).replace(os.sep, "/")
            with open(os.path.join(top, DECLARATION), encoding="utf-8") as f:
                entries = [line.split("#", 1)[0].strip() for line in f]
            table[folder] = [entry.rstrip("/") for entry in entries if entry]
    return table


SOURCE = re.compile(r"\.(h|hpp|c|cc|cpp)$")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SKIPPED = {".git"}

# Headers the build generates, included without a folder.
GENERATED = {"revbridge_natives.h", "revutil_natives.h", "revicons_version.h", "scc_name_tables.h"}



def folder_of(table, relative):
    """The declared folder a file belongs to: the longest one that holds it."""
    best = None
    for folder in table:
        if relative.startswith(folder + "/") and (best is None or len(folder) > len(best)):
            best = folder
    return best


def target_of(included):
    """The file below the tree's top that an include line names."""
    if included.startswith("revbridge/"):
        return "include/" + included
    return included


def allowed(table, folder, target):
    if target.startswith(folder + "/") and folder_of(table, target) == folder:
        return True
    for entry in table[folder]:
        if entry == ANY or target == entry:
            return True
        if target.startswith(entry + "/") and folder_of(table, target) == entry:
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
    table = declarations(root)
    found = []
    for folder, entries in sorted(table.items()):
        for entry in entries:
            if entry != ANY and not os.path.exists(os.path.join(root, entry)):
                found.append("%s/%s: names %s, which is no folder or file of the tree"
                             % (folder, DECLARATION, entry))
    for relative, path in sources(root):
        folder = folder_of(table, relative)
        if folder is None:
            found.append("%s: in a folder without a %s file (nor one above it)"
                         % (relative, DECLARATION))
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
            elif not allowed(table, folder, target):
                owner = folder_of(table, target) or os.path.dirname(target)
                found.append("%s: includes \"%s\", a header of %s/, which %s/%s does not name"
                             % (relative, included, owner, folder, DECLARATION))
    return found


class Checker(unittest.TestCase):
    """The checker on small trees: it must catch what it is there for."""

    def bare_tree(self, files):
        root = tempfile.mkdtemp(prefix="revbridge-includes-")
        self.addCleanup(shutil.rmtree, root, ignore_errors=True)
        for relative, text in files.items():
            path = os.path.join(root, relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        return root

    USES = {
        "include/revbridge/USES": "",
        "platform/USES": "# nothing\n",
        "core/USES": "platform\ninclude/revbridge  # the contract\n",
        "bridge/provider/USES": "core\nplatform/mutex.h\n",
        "host/USES": "core\nplatform\ninclude/revbridge\n",
        "util/USES": "platform/ascii.h\nplatform/utf16.h\n",
    }

    def tree(self, files):
        return self.bare_tree(dict(self.USES, **files))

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
            "platform/ascii.h": "",
            "platform/mutex.h": "",
            "bridge/provider/ops.cpp": '#include "platform/mutex.h"\n#include "core/wire.h"\n',
            "util/utility_natives.cpp": '#include "host.h"\n#include "revutil_natives.h"\n',
        })
        self.assertEqual(problems(root), [])

    def test_a_line_of_a_declaration_is_what_lets_a_folder_use_another(self):
        # The same include passes or fails as the includer's USES says.
        files = {"platform/module.h": "", "platform/mutex.h": "", "platform/ascii.h": "",
                 "platform/utf16.h": "", "core/wire.h": "",
                 "bridge/provider/ops.cpp": '#include "platform/module.h"\n'}
        self.assertEqual(len(problems(self.tree(files))), 1)
        files["bridge/provider/USES"] = "core\nplatform/mutex.h\nplatform/module.h\n"
        self.assertEqual(problems(self.tree(files)), [])
        files["bridge/provider/USES"] = "*\n"
        self.assertEqual(problems(self.tree(files)), [])

    def test_a_declaration_naming_nothing_of_the_tree_fails(self):
        found = problems(self.tree({"platform/ascii.h": "", "platform/utf16.h": "",
                                    "platform/mutex.h": "", "host/USES": "core\nnowhere\n"}))
        self.assertTrue(any("host/USES: names nowhere" in p for p in found), found)

    def test_a_header_beside_or_above_fails(self):
        root = self.tree({
            "platform/mutex.h": "",
            "platform/ascii.h": "",
            "platform/utf16.h": "",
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
            "platform/mutex.h": "",
            "platform/ascii.h": "",
            "platform/utf16.h": "",
            "newfolder/a.cpp": "",
            "core/b.cpp": '#include "core/nothing.h"\n#include "nothing.h"\n',
        })
        found = problems(root)
        self.assertEqual(len(found), 3, found)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--print":
        for folder, entries in sorted(declarations(sys.argv[2]).items()):
            print("%s/: %s" % (folder, ", ".join(entries) if entries else "nothing of the tree"))
        return 0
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
