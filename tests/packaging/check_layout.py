# SPDX-License-Identifier: Apache-2.0
"""The tree of an unpacked release archive: what must be there, and in what shape.

usage: check_layout.py ROOT --platform linux|windows-x86|windows-x64 --version V --java JAVA_DIR
                       [--glibc BASELINE] [--elf-machine x86_64|aarch64] [--emulator COMMAND]

--emulator runs the archive's programs (e.g. "qemu-aarch64-static -L ROOT")
where they are of another machine.
"""
import argparse
import gzip
import os
import re
import stat
import struct
import subprocess
import sys
import unittest
import zipfile

CONFIG = argparse.Namespace()

# The runtime folder and what it holds.
LIBRARIES = {
    "linux": ("lib/revbridge", ["librevbridge.so", "librevutil.so", "librevicons.so",
                                "librevgit.so", "librevsvn.so", "revhost", "revdoctor", "scc", "scc.jar",
                                "gson.jar", "scc.jsa"]),
    "windows": ("bin", ["revbridge.dll", "revutil.dll", "revicons.dll", "revgit.dll",
                        "revsvn.dll", "revhost32.exe", "revhost64.exe", "revdoctor.exe", "scc.cmd",
                        "scc.jar", "gson.jar"]),
}
COMMANDS = ["revdoctor", "scc"]
COMMON = [
    "share/java/revbridge.jar",
    "include/revbridge/scc_api.h",
    "include/revbridge/abi.h",
    "share/cmake/revbridge/revbridgeConfig.cmake",
    "share/cmake/revbridge/revbridgeConfigVersion.cmake",
    "share/cmake/revbridge/revbridgeTargets.cmake",
    "share/doc/revbridge/revgit.reg",
    "share/doc/revbridge/revsvn.reg",
    "share/doc/revbridge/LICENSE",
]
LINUX_ONLY = ["share/man/man1/scc.1.gz", "share/man/man1/revdoctor.1.gz"]
TOP_FOLDERS = {"bin", "lib", "include", "share"}
PE_MACHINE = {"windows-x86": 0x14C, "windows-x64": 0x8664}
ELF_MACHINE = {"x86_64": 62, "aarch64": 183}


def family():
    return "linux" if CONFIG.platform == "linux" else "windows"


def files_below(root):
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            yield os.path.relpath(path, root).replace(os.sep, "/"), path


class Layout(unittest.TestCase):
    def path(self, relative):
        return os.path.join(CONFIG.root, relative)

    def test_the_expected_files_are_there(self):
        folder, libraries = LIBRARIES[family()]
        expected = [f"{folder}/{name}" for name in libraries] + COMMON
        if family() == "linux":
            expected += [f"bin/{name}" for name in COMMANDS]
        missing = [p for p in expected if not os.path.isfile(self.path(p))]
        self.assertEqual([], missing)

    def test_only_the_known_top_folders(self):
        self.assertLessEqual(set(os.listdir(CONFIG.root)), TOP_FOLDERS)
        self.assertNotIn("usr", os.listdir(CONFIG.root))

    def test_no_import_libraries_or_build_leftovers(self):
        leftovers = [r for r, _ in files_below(CONFIG.root)
                     if re.search(r"\.(a|lib|exp|o|obj|pdb|def|map|stamp)$", r)]
        self.assertEqual([], leftovers)

    def test_elf_files_are_stripped_and_without_search_paths(self):
        if family() != "linux":
            self.skipTest("Linux only")
        for relative, path in files_below(self.path("lib/revbridge")):
            with open(path, "rb") as f:
                if f.read(4) != b"\x7fELF":
                    continue
            with self.subTest(file=relative):
                dynamic = subprocess.run(["readelf", "-d", path], capture_output=True, text=True,
                                         check=True).stdout
                self.assertNotRegex(dynamic, r"\((RPATH|RUNPATH)\)")
                sections = subprocess.run(["readelf", "-S", "-W", path], capture_output=True,
                                          text=True, check=True).stdout
                self.assertNotIn(".symtab", sections, "stripped")

    def test_elf_files_are_of_the_machine(self):
        if family() != "linux" or not CONFIG.elf_machine:
            self.skipTest("Linux only, with --elf-machine")
        for relative, path in files_below(self.path("lib/revbridge")):
            with open(path, "rb") as f:
                header = f.read(20)
            if header[:4] != b"\x7fELF":
                continue
            with self.subTest(file=relative):
                (machine,) = struct.unpack_from("<H", header, 18)
                self.assertEqual(ELF_MACHINE[CONFIG.elf_machine], machine, f"e_machine {machine}")

    def test_elf_files_need_only_the_c_library_of_the_baseline(self):
        if family() != "linux":
            self.skipTest("Linux only")
        baseline = tuple(int(n) for n in CONFIG.glibc.split("."))
        for relative, path in files_below(self.path("lib/revbridge")):
            with open(path, "rb") as f:
                if f.read(4) != b"\x7fELF":
                    continue
            with self.subTest(file=relative):
                versions = subprocess.run(["readelf", "-V", "-W", path], capture_output=True,
                                          text=True, check=True).stdout
                needed = set(re.findall(r"Name: ([A-Z]+_[0-9.]+)", versions))
                runtimes = sorted(v for v in needed if v.startswith(("GLIBCXX_", "CXXABI_", "GCC_")))
                self.assertEqual([], runtimes, "the C++ and GCC runtimes are linked in")
                glibc = [tuple(int(n) for n in v[len("GLIBC_"):].split("."))
                         for v in needed if v.startswith("GLIBC_")]
                if glibc:
                    highest = max(glibc)
                    print(f"{relative}: needs GLIBC_{'.'.join(map(str, highest))}", file=sys.stderr)
                    self.assertLessEqual(highest, baseline, "needs GLIBC_" + ".".join(map(str, highest)))
                dynamic = subprocess.run(["readelf", "-d", "-W", path], capture_output=True, text=True,
                                         check=True).stdout
                self.assertEqual([], re.findall(r"\[(lib(?:stdc\+\+|gcc_s)\.so[^]]*)\]", dynamic))

    def test_the_manual_pages_follow_the_programs_help(self):
        # Each page is made from its program's --help: it names the release
        # and every option that --help names.
        if family() != "linux":
            self.skipTest("Linux only")
        option = re.compile(r"(?<![\w-])(--[a-z][a-z-]*)")
        for name in COMMANDS:
            with self.subTest(page=name):
                with gzip.open(self.path(f"share/man/man1/{name}.1.gz"), "rt", encoding="utf-8") as f:
                    page = f.read()
                self.assertRegex(page, rf'(?m)^\.TH {name.upper()} "1" "[^"]*" "{name} {re.escape(CONFIG.version)}"')
                program = self.path("bin/" + name)
                with open(program, "rb") as f:
                    elf = f.read(4) == b"\x7fELF"
                help_text = subprocess.run((CONFIG.emulator.split() if elf else []) + [program, "--help"],
                                           capture_output=True,
                                           text=True, check=True).stdout
                options = set(option.findall(help_text))
                self.assertTrue(options, help_text)
                # roff: a dash is written \-, bold and roman are \fB and \fR
                plain = re.sub(r"\\f[BIR]", "", page).replace("\\-", "-")
                self.assertEqual([], sorted(options - set(option.findall(plain))))
                # What the program reads besides its command line has sections of its own.
                for section in ("ENVIRONMENT", "FILES"):
                    self.assertRegex(page, rf"(?m)^\.SH {section}$")
                self.assertIn("REVBRIDGE_REGISTRY", plain)
                self.assertIn("/etc/revbridge/registry.d", plain)

    def test_the_sample_registry_file_has_the_line_ends_of_its_system(self):
        with open(self.path("share/doc/revbridge/revgit.reg"), "rb") as f:
            text = f.read()
        lines = text.split(b"\n")[:-1]
        self.assertTrue(lines, text)
        if family() == "windows":
            self.assertEqual([], [line for line in lines if not line.endswith(b"\r")], text)
        else:
            self.assertNotIn(b"\r", text)

    def test_the_jar_carries_the_constants_and_the_project_object(self):
        with zipfile.ZipFile(self.path("share/java/revbridge.jar")) as jar:
            names = set(jar.namelist())
        for name in ("SccResult", "SccStatus", "SccMessage", "SccCapability", "Project"):
            self.assertIn(f"revbridge/{name}.class", names)
            self.assertIn(f"revbridge/{name}.java", names)

    def test_each_command_of_scc_stands_on_a_line_of_its_own_in_its_manual_page(self):
        # As man renders the page: every command of scc --help begins a line.
        if family() != "linux":
            self.skipTest("Linux only")
        help_text = subprocess.run([self.path("bin/scc"), "--help"], capture_output=True, text=True,
                                   check=True).stdout
        block = help_text.split("Commands:\n", 1)[1].split("\n\n", 1)[0]
        commands = [re.split(r" {2,}", line.strip(), maxsplit=1)[0] for line in block.splitlines()]
        self.assertGreater(len(commands), 10, block)
        environment = dict(os.environ, MANWIDTH="100", MAN_KEEP_FORMATTING="", LC_ALL="C.UTF-8")
        rendered = subprocess.run(["man", "-l", self.path("share/man/man1/scc.1.gz")], capture_output=True,
                                  text=True, check=True, env=environment).stdout
        rendered = re.sub(r".\x08", "", rendered).replace("\u2010", "-").replace("\u2212", "-")
        starts = [line.strip() for line in rendered.splitlines()]
        for command in commands:
            with self.subTest(command=command):
                self.assertTrue(any(line.startswith(command) for line in starts), rendered)
                for other in commands:
                    if other != command:
                        self.assertNotIn(" " + other + " ", " ".join(
                            line for line in starts if line.startswith(command + " ")), rendered)

    def test_libraries_and_jars_are_not_executable_programs_are(self):
        if family() != "linux":
            self.skipTest("Linux only")
        for relative, path in files_below(self.path("lib/revbridge")):
            with self.subTest(file=relative):
                mode = stat.S_IMODE(os.stat(path).st_mode)
                if relative.endswith((".so", ".jar", ".jsa")):
                    self.assertEqual(0o644, mode, oct(mode))
                else:
                    self.assertEqual(0o755, mode, oct(mode))
                    with open(path, "rb") as f:
                        self.assertIn(f.read(4)[:2], (b"\x7fE", b"#!"))

    def test_dlls_match_the_architecture(self):
        if family() != "windows":
            self.skipTest("Windows DLLs only")
        for relative, path in files_below(self.path("bin")):
            if not relative.endswith(".dll"):
                continue
            with self.subTest(dll=relative):
                with open(path, "rb") as f:
                    data = f.read(4096)
                self.assertEqual(b"MZ", data[:2])
                (pe,) = struct.unpack_from("<I", data, 0x3C)
                self.assertEqual(b"PE\0\0", data[pe:pe + 4])
                (machine,) = struct.unpack_from("<H", data, pe + 4)
                if not relative.startswith("revhost"):
                    self.assertEqual(PE_MACHINE[CONFIG.platform], machine, hex(machine))
                else:
                    self.assertIn(machine, PE_MACHINE.values(), hex(machine))

    def test_windows_binaries_are_stripped(self):
        if family() != "windows":
            self.skipTest("Windows only")
        for relative, path in files_below(self.path("bin")):
            if not relative.endswith((".dll", ".exe")):
                continue
            with self.subTest(binary=relative):
                with open(path, "rb") as f:
                    data = f.read()
                (pe,) = struct.unpack_from("<I", data, 0x3C)
                count, _, table, symbols, optional = struct.unpack_from("<HIIIH", data, pe + 6)
                self.assertEqual(0, symbols, "no symbols")
                strings = table + 18 * symbols
                names = []
                for at in range(pe + 24 + optional, pe + 24 + optional + 40 * count, 40):
                    name = data[at:at + 8].rstrip(b"\0").decode("latin-1")
                    if name.startswith("/"):  # a long name, in the string table
                        start = strings + int(name[1:])
                        name = data[start:data.index(b"\0", start)].decode("latin-1")
                    names.append(name)
                self.assertIn(".text", names)
                self.assertEqual([], [n for n in names if n.startswith(".debug")])

    def test_commands_are_links_to_the_runtime_folder(self):
        if family() != "linux" or not os.path.isdir(self.path("bin")):
            self.skipTest("no Linux commands")
        for name in os.listdir(self.path("bin")):
            with self.subTest(command=name):
                link = self.path("bin/" + name)
                self.assertTrue(os.path.islink(link))
                self.assertEqual("../lib/revbridge/" + name, os.readlink(link))
                self.assertTrue(os.access(link, os.X_OK))

    def test_the_jar_holds_classes_sources_and_version(self):
        sources = [r for r, _ in files_below(CONFIG.java) if r.endswith(".java")]
        self.assertTrue(sources)
        with zipfile.ZipFile(self.path("share/java/revbridge.jar")) as jar:
            names = set(jar.namelist())
            for source in sources:
                self.assertIn(source, names)
                self.assertIn(source[:-5] + ".class", names)
                with open(os.path.join(CONFIG.java, source), "rb") as f:
                    self.assertEqual(f.read(), jar.read(source), source)
            self.assertEqual(f"version={CONFIG.version}\n",
                             jar.read("revbridge/version.properties").decode())
            manifest = jar.read("META-INF/MANIFEST.MF").decode()
            self.assertIn(f"Implementation-Version: {CONFIG.version}", manifest.splitlines())

    def test_the_cli_jar_carries_the_version(self):
        folder, _ = LIBRARIES[family()]
        with zipfile.ZipFile(self.path(folder + "/scc.jar")) as jar:
            self.assertEqual(f"version={CONFIG.version}\n",
                             jar.read("revbridge/version.properties").decode())

    def test_headers_include_only_what_the_tree_has(self):
        # Consumers have include/ on their path: "revbridge/abi.h".
        include = self.path("include")
        for relative, path in files_below(os.path.join(include, "revbridge")):
            with open(path, encoding="utf-8") as f:
                for target in re.findall(r'^#include "([^"]+)"', f.read(), re.M):
                    with self.subTest(header=relative, includes=target):
                        self.assertTrue(os.path.isfile(os.path.join(include, target)))

    def test_the_package_version(self):
        with open(self.path("share/cmake/revbridge/revbridgeConfigVersion.cmake")) as f:
            self.assertIn(f'set(PACKAGE_VERSION "{CONFIG.version}")', f.read())

    def test_the_sample_registry_names_the_git_provider(self):
        if family() != "linux":
            self.skipTest("Linux only")
        with open(self.path("share/doc/revbridge/revgit.reg"), encoding="utf-8") as f:
            text = f.read()
        self.assertTrue(text.startswith("Windows Registry Editor Version 5.00\n"))
        self.assertIn('"Git"="Software\\\\revbridge\\\\revgit"', text)
        self.assertRegex(text, r'"SCCServerPath"="/[^"]*/lib/revbridge/librevgit\.so"')

    def test_the_sample_registry_lists_the_svn_provider_beside_the_default(self):
        name = "revsvn.reg"
        with open(self.path("share/doc/revbridge/" + name), encoding="utf-8", newline="") as f:
            text = f.read()
        self.assertIn('"Subversion"="Software\\\\revbridge\\\\revsvn"', text)
        self.assertNotIn("ProviderRegKey", text.replace("(ProviderRegKey)", ""))
        if family() == "linux":
            self.assertRegex(text, r'"SCCServerPath"="/[^"]*/lib/revbridge/librevsvn\.so"')
        else:
            self.assertIn("\r\n", text)
            self.assertRegex(text, r'"SCCServerPath"="C:\\\\Program Files[^"]*\\\\bin\\\\revsvn\.dll"')


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("--platform", required=True, choices=["linux", "windows-x86", "windows-x64"])
    parser.add_argument("--version", required=True)
    parser.add_argument("--java", required=True)
    parser.add_argument("--glibc", default="0.0")
    parser.add_argument("--elf-machine", choices=sorted(ELF_MACHINE))
    parser.add_argument("--emulator", default="")
    CONFIG, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
