#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Makes the Windows installer of a release from its unpacked zip.

usage: make-msi.py --arch x86|x64 --version V --root ZIP_ROOT [--x86-bin DIR]
                   --icon FILE.ico --url URL --wxs FILE.wxs --output FILE.msi

ZIP_ROOT is the unpacked windows-<arch> zip; its tree is installed as it is
into Program Files\\revbridge (the 64-bit one for x64).  --x86-bin (x64
only) is the runtime folder of the 32-bit build (its DLLs, revhost32.exe,
revdoctor.exe): what a 32-bit IDE needs, installed with ZIP_ROOT's
revhost64.exe into the bin folder of Program Files (x86)\\revbridge.

The MSI registers revgit in the registry view of each bitness it installs
(InstalledSCCProviders\\Git, and SCCServerPath under its key naming that
view's revgit.dll), makes it the default provider of a view only where the
view has none (or has revgit already, as during an upgrade), and removes all
of it on uninstall.  Feature CommandPath puts the 64-bit (x64) or the 32-bit
(x86) bin folder on the system PATH; an administrator leaves it out with
ADDLOCAL=Providers.

One revbridge package per machine: the x64 one serves 32-bit IDEs too, so
each refuses, with a sentence saying why, to install beside the other
(found by the other's upgrade code).  A package replaces an installed one
of its own bitness of a lower or the same version (a rebuilt package of one
version replaces the other).  The product is named with its bitness; the
list of installed programs shows the project's icon and URL (--icon, --url).
Every versioned file (the DLLs and EXEs) has its version and language in the
File table, read from its version record.

wixl builds the MSI from WiX source; what it cannot express is added to the
built MSI with msibuild: component conditions, the Environment table, the
removal of folders other than a component's own, and of a registry key with
what lies below it.
"""
import argparse
import os
import re
import subprocess
import sys
import uuid
from xml.sax.saxutils import quoteattr

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "icons", "tools"))
import resources  # noqa: E402

# Stable across versions: a later MSI with the same code upgrades in place.
UPGRADE_CODES = {
    "x86": "5B0E3C61-2D1A-4F3E-9C57-6E2B9A1D4C80",
    "x64": "8C4F2A17-6B3D-4E95-A1C2-3D7E5F9B0A64",
}
PRODUCT_NAMES = {"x86": "revbridge (32-bit)", "x64": "revbridge (64-bit)"}
# Set when the package of the other bitness is installed.
OTHER_PACKAGE = "OTHERREVBRIDGE"
REFUSALS = {
    "x86": "revbridge (64-bit) is installed, and it serves 32-bit IDEs too: revbridge (32-bit) "
           "is not installed beside it. To use revbridge (32-bit) instead, remove revbridge (64-bit) first.",
    "x64": "revbridge (32-bit) is installed: revbridge (64-bit), which serves 32-bit IDEs too, "
           "is not installed beside it. Remove revbridge (32-bit) first, then install revbridge (64-bit).",
}
# msidbUpgradeAttributesVersionMaxInclusive: an installed package of the
# same version is replaced too.
VERSION_MAX_INCLUSIVE = 0x200
PROVIDERS = r"Software\SourceCodeControlProvider"
INSTALLED = PROVIDERS + r"\InstalledSCCProviders"
REVGIT_KEY = r"Software\revbridge\revgit"


def identifier(prefix, text, used):
    base = prefix + re.sub(r"[^A-Za-z0-9_.]", "_", text)
    name = base[:60]
    n = 1
    while name in used:
        n += 1
        name = "%s_%d" % (base[:55], n)
    used.add(name)
    return name


class Source:
    def __init__(self, wxs):
        # wixl takes the files' paths relative to its working folder, the wxs file's.
        self.folder = os.path.dirname(os.path.abspath(wxs))
        self.lines = []
        self.ids = set()
        self.features = {}  # feature -> component ids
        self.conditions = {}  # component -> condition
        self.folders = []  # the ids of the folders below INSTALLDIR
        self.removed_folders = []  # (component, folder id)
        self.files = []  # (file id, source path)

    def source_path(self, path):
        return os.path.relpath(os.path.abspath(path), self.folder)

    def file(self, fid, name, path):
        """A <File> element, its source remembered for the File table."""
        self.files.append((fid, path))
        return ('<File Id="%s" Name=%s Source=%s KeyPath="yes"/>'
                % (fid, quoteattr(name), quoteattr(self.source_path(path))))

    def add(self, depth, text):
        self.lines.append("  " * depth + text)

    def component(self, feature, name, depth, body, win64, guid="*"):
        cid = identifier("c_", name, self.ids)
        self.add(depth, '<Component Id="%s" Guid="%s" Win64="%s">'
                 % (cid, guid, "yes" if win64 else "no"))
        for line in body:
            self.add(depth + 1, line)
        self.add(depth, "</Component>")
        self.features.setdefault(feature, []).append(cid)
        return cid

    def tree(self, folder, relative, depth, win64, prefix):
        """The files of `folder`, each a component, and its subfolders."""
        for entry in sorted(os.listdir(folder)):
            path = os.path.join(folder, entry)
            below = relative + "/" + entry if relative else entry
            if os.path.isdir(path):
                did = identifier("d_", prefix + below, self.ids)
                self.folders.append(did)
                self.add(depth, '<Directory Id="%s" Name=%s>' % (did, quoteattr(entry)))
                self.tree(path, below, depth + 1, win64, prefix)
                self.add(depth, "</Directory>")
            else:
                fid = identifier("f_", prefix + below, self.ids)
                self.component("Providers", prefix + below, depth, [self.file(fid, entry, path)], win64)

    def remove_folders(self, depth, win64, folders, name, code):
        """Every folder of the installation removed on uninstall once it is
        empty, parents too (Wine's msiexec leaves those otherwise).  wixl's
        RemoveFolder names no other folder than its component's: the rows
        are added to the built MSI (RemoveFile)."""
        # No file to make a GUID from: one of its own, the same in every version.
        cid = self.component("Providers", name, depth, ["<CreateFolder/>"], win64,
                             str(uuid.uuid5(uuid.UUID(code), name)).upper())
        # The deepest first.
        self.removed_folders.extend((cid, folder) for folder in reversed(folders))

    def registration(self, depth, win64, bin_dir, bits):
        """revgit in the registry view of `bits`, the default where there is none."""
        def value(key, name, text, keypath="yes"):
            return ('<RegistryValue Root="HKLM" Key=%s Name=%s Value=%s Type="string" KeyPath="%s"/>'
                    % (quoteattr(key), quoteattr(name), quoteattr(text), keypath))
        self.component("Providers", "registry%d" % bits, depth,
                       [value(INSTALLED, "Git", REVGIT_KEY),
                        value(REVGIT_KEY, "SCCServerPath", "[%s]revgit.dll" % bin_dir, "no")],
                       win64)
        cid = self.component("Providers", "default%d" % bits, depth,
                             [value(PROVIDERS, "ProviderRegKey", REVGIT_KEY)], win64)
        prop = "DEFAULTPROVIDER%d" % bits
        self.conditions[cid] = 'NOT %s OR %s = "%s"' % (prop, prop, REVGIT_KEY)
        return prop


def other_arch(arch):
    return "x64" if arch == "x86" else "x86"


def write_source(args, wxs):
    s = Source(wxs)
    win64 = args.arch == "x64"
    program_files = "ProgramFiles64Folder" if win64 else "ProgramFilesFolder"
    header = [
        '<?xml version="1.0" encoding="utf-8"?>',
        '<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">',
        '  <Product Id="*" Name="%s" Version="%s" Manufacturer="The revbridge developers"'
        ' Language="1033" UpgradeCode="%s">' % (PRODUCT_NAMES[args.arch], args.version, UPGRADE_CODES[args.arch]),
        '    <Package InstallerVersion="500" Compressed="yes" InstallScope="perMachine"'
        ' Description="revbridge %s (%s): the JNI bridge to SCC providers and revgit"/>'
        % (args.version, args.arch),
        '    <MediaTemplate EmbedCab="yes"/>',
        '    <MajorUpgrade DowngradeErrorMessage="A newer version of %s is already installed."/>'
        % PRODUCT_NAMES[args.arch],
        '    <Upgrade Id="%s">' % UPGRADE_CODES[other_arch(args.arch)],
        '      <UpgradeVersion OnlyDetect="yes" Property="%s" Minimum="0.0.0" IncludeMinimum="yes"/>'
        % OTHER_PACKAGE,
        '    </Upgrade>',
        '    <Icon Id="revbridge.ico" SourceFile=%s/>' % quoteattr(s.source_path(args.icon)),
        '    <Property Id="ARPPRODUCTICON" Value="revbridge.ico"/>',
        '    <Property Id="ARPURLINFOABOUT" Value=%s/>' % quoteattr(args.url),
        '    <Property Id="ARPHELPLINK" Value=%s/>' % quoteattr(args.url),
    ]
    s.lines.extend(header)
    views = [(win64, 64 if win64 else 32)]
    if win64:
        views.append((False, 32))
    for view_win64, bits in views:
        prop = "DEFAULTPROVIDER%d" % bits
        s.add(2, '<Property Id="%s">' % prop)
        s.add(3, '<RegistrySearch Id="search%d" Root="HKLM" Key=%s Name="ProviderRegKey"'
                 ' Type="raw" Win64="%s"/>' % (bits, quoteattr(PROVIDERS),
                                               "yes" if view_win64 else "no"))
        s.add(2, "</Property>")
    s.add(2, '<Directory Id="TARGETDIR" Name="SourceDir">')
    s.add(3, '<Directory Id="%s">' % program_files)
    s.add(4, '<Directory Id="INSTALLDIR" Name="revbridge">')
    # The bin folder under its own id: the registry and PATH name it.
    s.ids.add("BINDIR")
    for entry in sorted(os.listdir(args.root)):
        path = os.path.join(args.root, entry)
        if os.path.isdir(path) and entry == "bin":
            s.add(5, '<Directory Id="BINDIR" Name="bin">')
            s.tree(path, "bin", 6, win64, "")
            s.registration(6, win64, "BINDIR", 64 if win64 else 32)
            s.component("CommandPath", "commandpath", 6, ["<CreateFolder/>"], win64,
                        str(uuid.uuid5(uuid.UUID(UPGRADE_CODES[args.arch]), "CommandPath")).upper())
            s.add(5, "</Directory>")
        elif os.path.isdir(path):
            did = identifier("d_", entry, s.ids)
            s.folders.append(did)
            s.add(5, '<Directory Id="%s" Name=%s>' % (did, quoteattr(entry)))
            s.tree(path, entry, 6, win64, "")
            s.add(5, "</Directory>")
        else:
            sys.exit("make-msi.py: a file at the top of the zip: %s" % entry)
    s.remove_folders(5, win64, ["INSTALLDIR", "BINDIR"] + s.folders, "folders",
                     UPGRADE_CODES[args.arch])
    s.add(4, "</Directory>")
    s.add(3, "</Directory>")
    if win64:
        s.add(3, '<Directory Id="ProgramFilesFolder">')
        s.add(4, '<Directory Id="INSTALLDIR32" Name="revbridge">')
        s.add(5, '<Directory Id="BINDIR32" Name="bin">')
        s.ids.add("BINDIR32")
        # The 32-bit runtime as it is, and the 64-bit host for 64-bit providers.
        for name in sorted(os.listdir(args.x86_bin)) + ["revhost64.exe"]:
            folder = os.path.join(args.root, "bin") if name == "revhost64.exe" else args.x86_bin
            fid = identifier("f_", "x86/" + name, s.ids)
            s.component("Providers", "x86/" + name, 6, [s.file(fid, name, os.path.join(folder, name))], False)
        s.registration(6, False, "BINDIR32", 32)
        s.add(5, "</Directory>")
        s.remove_folders(5, False, ["INSTALLDIR32", "BINDIR32"], "folders32",
                         UPGRADE_CODES[args.arch])
        s.add(4, "</Directory>")
        s.add(3, "</Directory>")
    s.add(2, "</Directory>")
    s.add(2, '<Feature Id="Providers" Title="revbridge and revgit" Level="1" Absent="disallow">')
    for cid in s.features["Providers"]:
        s.add(3, '<ComponentRef Id="%s"/>' % cid)
    s.add(2, "</Feature>")
    s.add(2, '<Feature Id="CommandPath" Title="scc and revdoctor on the PATH" Level="1">')
    for cid in s.features["CommandPath"]:
        s.add(3, '<ComponentRef Id="%s"/>' % cid)
    s.add(2, "</Feature>")
    s.add(1, "</Product>")
    s.add(0, "</Wix>")
    with open(wxs, "w", encoding="utf-8") as out:
        out.write("\n".join(s.lines) + "\n")
    return s


def sql_text(text):
    return "'" + text.replace("'", "''") + "'"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--arch", required=True, choices=["x86", "x64"])
    parser.add_argument("--version", required=True)
    parser.add_argument("--root", required=True)
    parser.add_argument("--x86-bin")
    parser.add_argument("--icon", required=True)
    parser.add_argument("--url", required=True)
    parser.add_argument("--wxs", required=True)
    parser.add_argument("--output", required=True)
    args = parser.parse_args()
    if (args.arch == "x64") != (args.x86_bin is not None):
        parser.error("--x86-bin goes with --arch x64, and only with it")
    source = write_source(args, args.wxs)
    if os.path.exists(args.output):
        os.remove(args.output)
    subprocess.run(["wixl", "-a", args.arch, "-o", os.path.abspath(args.output),
                    os.path.basename(args.wxs)], check=True, cwd=source.folder)

    # What wixl has no element for.
    queries = []
    # Refused beside the package of the other bitness (a launch condition,
    # which FindRelatedProducts, before it, has set OTHERREVBRIDGE for).
    queries.append("INSERT INTO `LaunchCondition` (`Condition`, `Description`) VALUES (%s, %s)"
                   % (sql_text("Installed OR NOT %s" % OTHER_PACKAGE), sql_text(REFUSALS[args.arch])))
    # The same version replaced too (wixl has no AllowSameVersionUpgrades).
    # Attributes is part of the table's key: the row is made anew.
    queries.append("DELETE FROM `Upgrade` WHERE `ActionProperty` = 'WIX_UPGRADE_DETECTED'")
    queries.append("INSERT INTO `Upgrade` (`UpgradeCode`, `VersionMax`, `Attributes`, `ActionProperty`) "
                   "VALUES (%s, %s, %d, 'WIX_UPGRADE_DETECTED')"
                   % (sql_text("{%s}" % UPGRADE_CODES[args.arch]), sql_text(args.version),
                      1 | VERSION_MAX_INCLUSIVE))
    # The version and language of each versioned file.
    for fid, path in source.files:
        if not path.lower().endswith((".dll", ".exe")):
            continue
        with open(path, "rb") as f:
            records = [r for r in resources.read_pe(f.read()) if r.type == 16]
        if not records:
            sys.exit("make-msi.py: %s has no version record" % path)
        info = resources.version_info(records[0].data)
        queries.append("UPDATE `File` SET `Version` = %s, `Language` = %s WHERE `File` = %s"
                       % (sql_text(info.file_version), sql_text(str(records[0].language)), sql_text(fid)))
    for cid, condition in source.conditions.items():
        queries.append("UPDATE `Component` SET `Condition` = %s WHERE `Component` = %s"
                       % (sql_text(condition), sql_text(cid)))
    for n, (cid, folder) in enumerate(source.removed_folders):
        queries.append("INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `DirProperty`, "
                       "`InstallMode`) VALUES ('folder%d', %s, %s, 2)"
                       % (n, sql_text(cid), sql_text(folder)))
    # Our key with whatever was added below it (GitPath) deleted on uninstall.
    for bits in ((64, 32) if args.arch == "x64" else (32,)):
        queries.append("INSERT INTO `Registry` (`Registry`, `Root`, `Key`, `Name`, `Component_`) "
                       "VALUES ('revbridgekey%d', 2, 'Software\\revbridge', '-', 'c_registry%d')"
                       % (bits, bits))
    queries.append("CREATE TABLE `Environment` (`Environment` CHAR(72) NOT NULL, "
                   "`Name` CHAR(255) NOT NULL LOCALIZABLE, `Value` CHAR(255) LOCALIZABLE, "
                   "`Component_` CHAR(72) NOT NULL PRIMARY KEY `Environment`)")
    # =-*: set on install, the part removed on uninstall, the system's
    # variable; [~]; first: appended to what PATH holds.
    queries.append("INSERT INTO `Environment` (`Environment`, `Name`, `Value`, `Component_`) "
                   "VALUES ('CommandPath', '=-*PATH', '[~];[BINDIR]', %s)"
                   % sql_text(source.features["CommandPath"][0]))
    for action, sequence in (("RemoveEnvironmentStrings", 3300), ("WriteEnvironmentStrings", 5200)):
        queries.append("INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('%s', %d)"
                       % (action, sequence))
    props = ";".join(sorted("DEFAULTPROVIDER%d" % b for b in ((64, 32) if args.arch == "x64" else (32,))))
    queries.append("UPDATE `Property` SET `Value` = %s WHERE `Property` = 'SecureCustomProperties'"
                   % sql_text("WIX_DOWNGRADE_DETECTED;WIX_UPGRADE_DETECTED;%s;%s" % (OTHER_PACKAGE, props)))
    for query in queries:
        subprocess.run(["msibuild", args.output, "-q", query], check=True)


if __name__ == "__main__":
    main()
