// Where the help command finds the document `[Meshboard] HelpFile` names.
//
// Threads: pure function (it looks at the file system only); any thread.
#pragma once

#include <string>

namespace corvane {

// An absolute `helpFile` as it is. A relative one in the program folder;
// when it is not there but beside the programs (the guide the build and the
// package install with them, while the program folder is CORVANE_HOME or
// ~/.local/share/corvane), that one. Otherwise the program-folder path, so
// that a failure names where it was looked for.
std::string ResolveHelpFile(const std::string& helpFile, const std::string& programFolder,
                            const std::string& executableFolder);

}  // namespace corvane
