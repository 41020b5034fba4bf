/*
 * Checks how a deploy setting is looked up: the listed files are tried in order, the first one
 * holding the key decides, and a shipped value stands in when none does.
 */
#include "foundation/DeploySettings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "foundation/ProgramFolder.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

TEST(DeploySettings, LookupOrder) {
  fs::path folder = fs::temp_directory_path() / ("corvane-deploy-" + std::to_string(getpid()));
  fs::create_directories(folder);
  std::string local = (folder / "deploy.ini").string(), system = (folder / "etc-deploy.ini").string();
  // CRLF here and LF in the second file: a reader that kept the \r would return "local\r". Each
  // temporary stream closes at the end of its statement, so the text is written before any lookup.
  std::ofstream(local, std::ios::binary)
      << "[Deploy]\r\nDbDefaultPwd=local\r\nEmptyHere=\r\n[Other]\r\nSavedPwdKey=x\r\n";
  std::ofstream(system, std::ios::binary)
      << "[deploy]\nSavedPwdKey=system\nDbDefaultPwd=system\nEmptyHere=y\n";
  std::vector<std::string> files = {local, system};
  struct Case {
    const char* key;
    const char* expected;
  } cases[] = {
      {"DbDefaultPwd", "local"},                             // the program folder's file wins
      {"dbdefaultpwd", "local"}, {"SavedPwdKey", "system"},  // only [Deploy] counts
      {"EmptyHere", ""},                                     // present though empty
      {"DefaultPwd", "shipped"},                             // nowhere: the shipped value
  };
  for (const Case& c : cases) EXPECT_EQ(DeploySettingIn(files, c.key, "shipped"), c.expected) << c.key;
  // A file that cannot be opened counts as one without the key.
  EXPECT_EQ(DeploySettingIn({"/nonexistent/deploy.ini"}, "DefaultPwd", "shipped"), "shipped");
  fs::remove_all(folder);
}

TEST(DeploySettings, ReadsTheProgramFolderThenEtc) {
  // No separator is added, so ProgramFolder() has to end in a slash.
  EXPECT_EQ(DeploySettingFiles(),
            (std::vector<std::string>{ProgramFolder() + "deploy.ini", "/etc/corvane/deploy.ini"}));
}

}  // namespace
}  // namespace corvane
