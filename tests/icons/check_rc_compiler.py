#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""icons/tools/compile_rc.py against windres: the same .res stream, byte for
byte, for revicons.rc and for variants of it (other version numbers and
texts, another language, an odd-length string, one icon fewer).

    check_rc_compiler.py WINDRES SCRIPT ICON_FOLDER WORK
"""

import os
import shutil
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
COMPILER = os.path.join(HERE, "..", "..", "icons", "tools", "compile_rc.py")
WINDRES, SCRIPT, ICONS, WORK = sys.argv[1:5]
del sys.argv[1:5]


def variants(text):
    """(name, script text, version header text) for each case."""
    with open(os.path.join(ICONS, "revicons_version.h"), encoding="utf-8") as stream:
        header = stream.read()
    yield "as built", text, header
    yield ("other version", text,
           "#define REVICONS_VERSION_NUMBERS 12,345,6789,1\n#define REVICONS_VERSION_TEXT \"R12.345 beta\"\n")
    yield ("german, odd strings",
           text.replace("LANG_ENGLISH, SUBLANG_ENGLISH_US", "0x07, 0x01")
               .replace('"SCCI Resources"', '"Res"').replace('"040904b0"', '"040704b0"'),
           header)
    yield "one icon fewer", text.replace('14 ICON "mark14.ico"\n', ""), header


class Compilers(unittest.TestCase):
    def test_same_stream_as_windres(self):
        with open(SCRIPT, encoding="utf-8") as stream:
            text = stream.read()
        for index, (name, script, header) in enumerate(variants(text)):
            with self.subTest(name):
                folder = os.path.join(WORK, str(index))
                shutil.rmtree(folder, ignore_errors=True)
                os.makedirs(folder)
                for entry in os.listdir(ICONS):
                    if entry.endswith(".ico"):
                        shutil.copy(os.path.join(ICONS, entry), folder)
                with open(os.path.join(folder, "revicons_version.h"), "w", encoding="utf-8") as out:
                    out.write(header)
                rc = os.path.join(folder, "revicons.rc")
                with open(rc, "w", encoding="utf-8") as out:
                    out.write(script)
                ours = os.path.join(folder, "ours.res")
                theirs = os.path.join(folder, "windres.res")
                subprocess.run([WINDRES, "-I", folder, "-i", rc, "-O", "res", "-o", theirs], check=True)
                subprocess.run([sys.executable, "-B", COMPILER, rc, ours, "-I", folder], check=True)
                with open(ours, "rb") as a, open(theirs, "rb") as b:
                    mine, expected = a.read(), b.read()
                self.assertEqual(len(mine), len(expected))
                first = next((i for i, (x, y) in enumerate(zip(mine, expected)) if x != y), None)
                self.assertIsNone(first, f"first different byte at {first}")

    def test_an_unknown_statement_is_an_error(self):
        folder = os.path.join(WORK, "unknown")
        os.makedirs(folder, exist_ok=True)
        rc = os.path.join(folder, "bad.rc")
        with open(rc, "w", encoding="utf-8") as out:
            out.write('1 BITMAP "picture.bmp"\n')
        result = subprocess.run([sys.executable, "-B", COMPILER, rc, os.path.join(folder, "bad.res")],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 1)
        self.assertIn("not understood", result.stderr)
        self.assertFalse(os.path.exists(os.path.join(folder, "bad.res")))


if __name__ == "__main__":
    unittest.main(verbosity=2)
