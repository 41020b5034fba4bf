// The installed layout of the suite (cmake --install, the .deb): programs in
// <prefix>/bin/, the plug-in libraries loaded by name in <prefix>/lib/corvane/,
// the shipped data in <prefix>/share/corvane/. An installed program never
// uses its own folder as the program folder; the user's folder is filled
// from the data folder instead.
//
// Threads: pure functions over the file system; any thread.
#pragma once

#include <sys/types.h>

#include <string>

namespace corvane {

// <executableFolder>/../share/corvane/ when that folder exists: the program
// runs from an installation. "" otherwise (the build tree, a portable folder).
std::string InstalledDataFolderOf(const std::string& executableFolder);

// <executableFolder>/../lib/corvane/ when no one but root and `user` (the
// effective user) can change it: it, every folder above it and its entries
// are owned by root or `user` and writable by no group or other user (a
// sticky folder of root's above, like /tmp, is fine). "" otherwise, so that
// a library is never loaded from a place another user could write to: root
// trusts only root's files, a user also a suite installed under a prefix of
// his own.
std::string InstalledLibraryFolderOf(const std::string& executableFolder, uid_t user);

// <executableFolder><program> for a program of an installed suite (the
// data folder is beside its bin/) that holds that executable file, so that
// the programs find each other whether or not their bin/ is on PATH. ""
// otherwise: the build tree and a portable folder run what the program
// folder holds.
std::string InstalledProgramPathOf(const std::string& program, const std::string& executableFolder);

// Where a plug-in library file (`file`, e.g. "libkestrel.so") is loaded
// from: `folder` (the program folder, ends in '/') when it holds the file,
// else the installed library folder of the running executable when that
// holds it, else `folder` + `file` (so that a failure names the program
// folder). Never the library search path.
std::string PluginLibraryPath(const std::string& file, const std::string& folder);
// The same with the installed library folder given ("" for none).
std::string PluginLibraryPathIn(const std::string& file, const std::string& folder,
                                const std::string& installedFolder);

}  // namespace corvane
