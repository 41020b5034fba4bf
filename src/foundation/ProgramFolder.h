// The program folder: where Config.ini, Log/, maps, icons and the database
// live. Each program's main() resolves it once and fixes it with
// SetProgramFolder before anything else runs; every name that lives there is
// made absolute against it (the current directory is never changed and never
// used for them). A library loaded by a host that fixed nothing (Gannet,
// Kestrel) gets ResolveProgramFolder() on first use.
//
// Threads: SetProgramFolder is called at start-up before other threads run;
// ProgramFolder() may then be read from any thread.
#pragma once

#include <string>
#include <string_view>

namespace corvane {

// The folder in this order: $CORVANE_HOME (made absolute); the running
// executable's folder when it holds a Config.ini or is writable, unless the
// program is installed (share/corvane beside its bin/); ~/.local/share/corvane/,
// created from the installed data folder when new and given the data files
// it lacks on every start. Always ends in '/'.
std::string ResolveProgramFolder();
// The same rule for given inputs ("" for an unset variable).
std::string ResolveProgramFolderFor(const std::string& corvaneHome, const std::string& executableFolder,
                                    const std::string& userHome);

// Creates a new program folder for this user alone (0700) and fills it
// from the installed data folder (none when empty). False when `folder`
// could not be made (it may already exist).
bool CreateProgramFolder(const std::string& folder, const std::string& dataFolder);

// Fixes the folder (a --folder option, a test fixture). Appends '/'.
void SetProgramFolder(std::string folder);
// The fixed folder, or ResolveProgramFolder() on first use.
const std::string& ProgramFolder();

// Folder and file name of the running executable (from /proc/self/exe).
std::string ExecutableFolder();
std::string ExecutableName();

// `name` made absolute against the program folder (absolute names unchanged).
std::string InProgramFolder(std::string_view name);

// A path stored by another installation: backslashes read as '/', and a
// Windows absolute path ("C:\...\bg\x.jpg") that does not exist here is
// looked up by its file name in the folder it names, under the program
// folder ("bg/x.jpg"). Returns the path to use (it may still not exist).
std::string ResolveStoredPath(std::string_view stored);

// Reduces a name (from a node, a user) to one safe path component: no '/',
// no NUL, not "." or "..", no leading '-'; empty becomes "_".
std::string SafePathComponent(std::string_view name);

}  // namespace corvane
