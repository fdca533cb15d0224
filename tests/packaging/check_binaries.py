# SPDX-License-Identifier: Apache-2.0
"""The shipped binaries of an unpacked release archive, as inventory tools
and the system see them.

usage: check_binaries.py ROOT --platform linux|windows-x86|windows-x64 --version V
                         [--also DIR]... [--hardening-check PROGRAM]

Windows: every DLL and EXE below ROOT (and in each --also folder: the
32-bit part of the 64-bit installer) carries a version record made from
the project version, naming the product, the file, what it is and its
licence, and is linked for address space layout randomisation (with base
relocations to move it by), data execution prevention and, when 64-bit,
the high-entropy address space.  revicons.dll keeps the record of its own
resources, whose numbers are the project version too.

Linux: every ELF file passes Debian's hardening-check (stack protector,
fortified functions, full RELRO, immediate binding, PIE for programs), as
the flags of dpkg-buildflags with hardening=+all make it.
librevicons.so holds resources and no code: nothing there to protect.
"""
import argparse
import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "icons", "tools"))
import resources  # noqa: E402

CONFIG = argparse.Namespace()
RT_VERSION = 16
VFT_APP, VFT_DLL = 1, 2
DYNAMIC_BASE, HIGH_ENTROPY_VA, NX_COMPAT = 0x40, 0x20, 0x100
BASE_RELOCATIONS = 5
# Files whose version record is their own, not ours.
OWN_RECORD = {"revicons.dll"}
# What hardening-check cannot find where it is not there to find.
# librevicons.so and revicons.dll hold no code: nothing to protect, and
# nothing needs a base relocation.  librevutil.so makes no call to a libc
# function whose buffer size the compiler does not know already (the checked
# variants are called only where it cannot prove the size), and the C++
# runtime linked in was not built fortified: no checked call is left to find.
NO_CODE = {"librevicons.so": ["--nostackprotector", "--nofortify"], "revicons.dll": []}
# revhost is the same with the release's compiler (Debian 11's g++ 10, whose
# _FORTIFY_SOURCE stops at level 2); g++ 12's level 3 finds it one
# __memcpy_chk.
NOTHING_TO_FORTIFY = {"librevutil.so": ["--nofortify"], "revhost": ["--nofortify"]}
# Control-flow protection (-fcf-protection) is not among the flags that
# dpkg-buildflags gives, even with hardening=+all.
NOT_DEBIANS = ["--nocfprotection"]
RELOCS_STRIPPED = 0x0001


def shipped(suffixes):
    folders = [CONFIG.root] + CONFIG.also
    found = []
    for top in folders:
        for folder, _, names in os.walk(top):
            for name in sorted(names):
                path = os.path.join(folder, name)
                if suffixes(name, path):
                    found.append(path)
    return found


def is_elf(name, path):
    if os.path.islink(path):
        return False
    with open(path, "rb") as f:
        return f.read(4) == b"\x7fELF"


class Windows(unittest.TestCase):
    def setUp(self):
        if CONFIG.platform == "linux":
            self.skipTest("Windows binaries only")
        self.files = shipped(lambda name, path: name.lower().endswith((".dll", ".exe")))
        self.assertTrue(self.files, "no DLL or EXE found")

    def record(self, path):
        with open(path, "rb") as f:
            data = f.read()
        records = [r for r in resources.read_pe(data) if r.type == RT_VERSION]
        self.assertEqual(1, len(records), "version records")
        return resources.version_info(records[0].data)

    def test_every_binary_has_a_version_record_of_the_project_version(self):
        numbers = CONFIG.version + ".0"
        for path in self.files:
            name = os.path.basename(path)
            with self.subTest(name):
                info = self.record(path)
                self.assertEqual(numbers, info.file_version)
                self.assertEqual(numbers, info.product_version)
                if name in OWN_RECORD:
                    continue
                self.assertEqual(VFT_APP if name.endswith(".exe") else VFT_DLL, info.file_type)
                strings = info.strings
                self.assertEqual(CONFIG.version, strings.get("FileVersion"))
                self.assertEqual(CONFIG.version, strings.get("ProductVersion"))
                self.assertEqual("revbridge", strings.get("ProductName"))
                self.assertEqual(name, strings.get("OriginalFilename"))
                self.assertEqual(name, strings.get("InternalName"))
                self.assertIn("Apache-2.0", strings.get("LegalCopyright", ""))
                self.assertIn("revbridge developers", strings.get("CompanyName", ""))
                self.assertTrue(strings.get("FileDescription"), "no FileDescription")

    def test_every_binary_is_linked_for_aslr_and_dep(self):
        for path in self.files:
            with self.subTest(os.path.basename(path)):
                with open(path, "rb") as f:
                    pe = resources.PeFile(f.read())
                flags = pe.dll_characteristics
                self.assertTrue(flags & DYNAMIC_BASE, "no dynamicbase: %#x" % flags)
                self.assertTrue(flags & NX_COMPAT, "no nxcompat: %#x" % flags)
                if pe.wide:
                    self.assertTrue(flags & HIGH_ENTROPY_VA, "no high-entropy-va: %#x" % flags)
                # Without base relocations a dynamicbase image cannot move.
                self.assertFalse(pe.characteristics & RELOCS_STRIPPED, "relocations stripped")
                if os.path.basename(path) not in NO_CODE:
                    self.assertGreater(pe.directory(BASE_RELOCATIONS)[1], 0, "no base relocations")


class Linux(unittest.TestCase):
    def setUp(self):
        if CONFIG.platform != "linux":
            self.skipTest("ELF files only")
        if not CONFIG.hardening_check:
            self.fail("--hardening-check names Debian's hardening-check")
        self.files = shipped(is_elf)
        self.assertTrue(self.files, "no ELF file found")

    def test_every_elf_file_is_hardened_as_debian_builds(self):
        for path in self.files:
            name = os.path.basename(path)
            with self.subTest(name):
                allowed = NOT_DEBIANS + NO_CODE.get(name, []) + NOTHING_TO_FORTIFY.get(name, [])
                run = subprocess.run([CONFIG.hardening_check] + allowed + [path],
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
                self.assertEqual(0, run.returncode, run.stdout)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("--platform", required=True, choices=["linux", "windows-x86", "windows-x64"])
    parser.add_argument("--version", required=True)
    parser.add_argument("--also", action="append", default=[])
    parser.add_argument("--hardening-check")
    args, rest = parser.parse_known_args()
    CONFIG.__dict__.update(vars(args))
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
