/*
 * Joins folder and name as plain strings, so both folders must end in a slash; file system errors
 * land in `ec` and count as not found.
 */
#include "foundation/HelpFile.h"

#include <filesystem>

namespace corvane {

std::string ResolveHelpFile(const std::string& helpFile, const std::string& programFolder,
                            const std::string& executableFolder) {
  if (!helpFile.empty() && helpFile.front() == '/') return helpFile;
  const std::string inProgramFolder = programFolder + helpFile;
  std::error_code ec;
  if (std::filesystem::exists(inProgramFolder, ec)) return inProgramFolder;
  const std::string beside = executableFolder + helpFile;
  // An empty name would test the folder itself, so it is ruled out first.
  if (!helpFile.empty() && std::filesystem::is_regular_file(beside, ec)) return beside;
  return inProgramFolder;
}

}  // namespace corvane
