// SPDX-License-Identifier: Apache-2.0
// The programs our providers run and where each is looked for: declared
// once, for the provider and for revdoctor, which reports what the provider
// would find.
#pragma once

#include "providers/common/program_search.h"

namespace providers {

// revgit: the value GitPath under its key, the PATH, then Git for Windows'
// InstallPath with cmd\git.exe under it.
constexpr ProgramFacts kGitProgram = {
    "revgit",
    "git",
    "Software\\revbridge\\revgit",
    "GitPath",
    {{"SOFTWARE\\GitForWindows", "InstallPath", "cmd/git.exe"}, {nullptr, nullptr, nullptr}},
    "Git for Windows",
    "git"};

// revsvn: the value SvnPath under its key, the PATH, then the command-line
// client of TortoiseSVN (Directory, bin\svn.exe) or of SlikSVN (Location,
// svn.exe).
constexpr ProgramFacts kSvnProgram = {"revsvn",
                                      "svn",
                                      "Software\\revbridge\\revsvn",
                                      "SvnPath",
                                      {{"SOFTWARE\\TortoiseSVN", "Directory", "bin/svn.exe"},
                                       {"SOFTWARE\\SlikSvn\\Install", "Location", "svn.exe"}},
                                      "Subversion's command-line client (TortoiseSVN with its "
                                      "command-line tools, or SlikSVN)",
                                      "subversion"};

// Every provider of ours that runs a program.
constexpr const ProgramFacts* kProviderPrograms[] = {&kGitProgram, &kSvnProgram};

}  // namespace providers
