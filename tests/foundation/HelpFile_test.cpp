// Where the help command looks for HelpFile: the program folder first, the
// programs' own folder for a document that only the installation holds.
#include "foundation/HelpFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "TestFiles.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

TEST(HelpFile, ProgramFolderFirstThenBesideThePrograms) {
  const fs::path root = fs::temp_directory_path() / ("corvane-help-" + std::to_string(getpid()));
  fs::remove_all(root);
  const std::string home = (root / "home").string() + "/", programs = (root / "bin").string() + "/";
  fs::create_directories(root / "home" / "guide");
  fs::create_directories(root / "bin" / "guide");
  fs::create_directories(root / "bin" / "folder.html");
  test::WriteAll(root / "home" / "guide" / "own.html", "<p>");
  test::WriteAll(root / "bin" / "guide" / "own.html", "<p>");
  test::WriteAll(root / "bin" / "guide" / "index.html", "<p>");

  const struct {
    const char* helpFile;
    std::string expected;
  } cases[] = {
      {"guide/own.html", home + "guide/own.html"},          // the user's copy wins
      {"guide/index.html", programs + "guide/index.html"},  // only installed beside the programs
      {"guide/missing.html", home + "guide/missing.html"},  // nowhere: the failure names the program folder
      {"folder.html", home + "folder.html"},                // a folder is no document
      {"", home},
      {"/srv/doc/手册.html", "/srv/doc/手册.html"},          // absolute names are taken as they are
  };
  for (const auto& c : cases) EXPECT_EQ(ResolveHelpFile(c.helpFile, home, programs), c.expected) << c.helpFile;
  fs::remove_all(root);
}

}  // namespace
}  // namespace corvane
