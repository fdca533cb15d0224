"""The paths the documentation shows are where the archive and the Debian
packages put things: each /opt/<archive>/... path of the docs is in the
unpacked tar.gz, each /usr/... or /etc/... path of revbridge in a .deb, and
the tar's sample registry file names the library where the docs unpack it.

usage: check_documented_paths.py SOURCE_DIR UNPACKED_ROOT DIST ARCHIVE_NAME
"""
import os
import re
import subprocess
import sys
import unittest

SOURCE = ROOT = DIST = ARCHIVE = ""
DOCUMENTS = ["README.md", "docs/installing.md", "docs/revgit.md", "docs/registry.md", "docs/cli.md",
             "docs/java.md"]


def documented(pattern):
    found = set()
    for document in DOCUMENTS:
        path = os.path.join(SOURCE, document)
        if os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                found |= {(document, p) for p in re.findall(pattern, f.read())}
    return sorted(found)


def deb_paths():
    paths = set()
    for name in os.listdir(DIST):
        if name.endswith(".deb"):
            listing = subprocess.run(["dpkg-deb", "-c", os.path.join(DIST, name)], capture_output=True,
                                     text=True, check=True).stdout
            for line in listing.splitlines():
                entry = line.split(None, 5)[5].split(" -> ")[0]
                paths.add(entry[1:].rstrip("/"))
    return paths


class DocumentedPaths(unittest.TestCase):
    def test_the_archive_paths_are_in_the_archive(self):
        paths = documented(r"/opt/" + re.escape(ARCHIVE) + r"(/[\w./-]*[\w])")
        self.assertTrue(paths, "the docs show where the archive unpacks")
        for document, relative in paths:
            with self.subTest(document=document, path=relative):
                self.assertTrue(os.path.exists(ROOT + relative))

    def test_the_package_paths_are_in_a_package(self):
        installed = deb_paths()
        # the paths that name one of ours: rev..., scc
        paths = [(d, p) for d, p in documented(r"(?<![\w.])(/(?:usr|etc)/[\w./-]*[\w])")
                 if re.search(r"rev|scc", p)]
        self.assertTrue(paths)
        for document, path in paths:
            with self.subTest(document=document, path=path):
                self.assertIn(path, installed)

    def test_the_sample_registry_names_the_unpacked_library(self):
        with open(os.path.join(ROOT, "share/doc/revbridge/revgit.reg"), encoding="utf-8") as f:
            text = f.read()
        self.assertIn(f'"SCCServerPath"="/opt/{ARCHIVE}/lib/revbridge/librevgit.so"', text)


if __name__ == "__main__":
    SOURCE, ROOT, DIST, ARCHIVE = sys.argv[1:5]
    unittest.main(argv=[sys.argv[0]] + sys.argv[5:], verbosity=2)
