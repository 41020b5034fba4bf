// Modes of the files the suite creates that can hold a secret or a result,
// checked by mode and by a reader running as another user.
#include "foundation/PrivateFiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "OtherUser.h"
#include "TestFiles.h"
#include "foundation/Log.h"
#include "foundation/ProfileFile.h"
#include "foundation/ProgramFolder.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// Returns 07777 when the file cannot be examined. No expected mode has that value, so a file that
// was not created fails the comparison.
mode_t ModeOf(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 07777;
}

// A folder others may enter (0755), under the umask most systems ship.
class PrivateFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Under 022 a file requested with 0666 comes out as 0644, so a mode of 0600 has to be asked
    // for by the code that creates the file.
    savedUmask_ = umask(022);
    folder_ = fs::temp_directory_path() / ("corvane-modes-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    fs::permissions(folder_, fs::perms(0755));
  }
  void TearDown() override {
    // Logging is switched away from the folder before it is deleted. The umask belongs to the
    // whole process and would otherwise carry over into later tests.
    SetLogConfig(LogConfig{});
    fs::remove_all(folder_);
    umask(savedUmask_);
  }
  mode_t savedUmask_ = 022;
  fs::path folder_;
};

struct CreatedFile {
  const char* what;
  const char* path;                             // relative to the folder
  std::function<void(const fs::path&)> create;  // makes it, given the folder
  mode_t mode;
};

// Also leaves Config.ini.lock beside the file, which the table below checks as a case of its own.
// A failed ASSERT leaves just this helper, so the caller goes on to its mode check.
void WriteConfig(const fs::path& folder) {
  ASSERT_TRUE(WriteProfileString((folder / "Config.ini").string(), "Data", "Password", "secret"));
}

void WriteLog(const fs::path& folder) {
  LogConfig config;
  config.debug = 1;
  // The Log folder does not exist yet, so the logger has to make it and its mode is the logger's
  // choice.
  config.logFolder = (folder / "Log").string() + "/";
  SetLogConfig(config);
  MB_ERROR(false, "a result line");
  SetLogConfig(LogConfig{});
}

void MakeProgramFolder(const fs::path& folder) {
  fs::path data = folder / "data";
  fs::create_directories(data);
  test::WriteAll(data / "Config.ini", "[Data]\r\nPassword=\r\n");
  // The source is readable by others, so a copy that simply took over its mode would be 0644 and
  // fail the expected 0600.
  fs::permissions(data / "Config.ini", fs::perms(0644));
  ASSERT_TRUE(CreateProgramFolder((folder / "home/.local/share/corvane").string(), data.string()));
}

const CreatedFile kCreated[] = {
    {"new Config.ini", "Config.ini", WriteConfig, 0600},
    {"its lock", "Config.ini.lock", WriteConfig, 0600},
    {"deploy.ini written by the profile writer", "deploy.ini",
     [](const fs::path& f) { ASSERT_TRUE(WriteProfileString((f / "deploy.ini").string(), "Deploy", "SavedPwdKey", "k")); },
     0600},
    {"log folder", "Log", WriteLog, 0700},
    {"log file", "Log/Trace.log", WriteLog, 0600},
    {"program folder", "home/.local/share/corvane", MakeProgramFolder, 0700},
    {"Config.ini copied into it", "home/.local/share/corvane/Config.ini", MakeProgramFolder, 0600},
};

TEST_F(PrivateFilesTest, CreatedFilesAreTheOwnersAlone) {
  for (const CreatedFile& c : kCreated) {
    SCOPED_TRACE(c.what);
    // Each row starts with an empty folder. A Config.ini left by the row before would keep its old
    // mode on a rewrite, and the mode of a new file would go untested.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    fs::permissions(folder_, fs::perms(0755));
    c.create(folder_);
    EXPECT_EQ(ModeOf(folder_ / c.path), c.mode);
  }
}

TEST_F(PrivateFilesTest, AnotherUserCannotReadThem) {
  if (const char* why = test::OtherUserSkipReason()) GTEST_SKIP() << why;
  WriteConfig(folder_);
  WriteLog(folder_);
  fs::permissions(folder_ / "Log", fs::perms(0755));  // so that only the file's own mode holds nobody off
  // A control: if runuser or cat did not work here, the reads below would fail for that reason and
  // the test would pass without showing anything.
  ASSERT_EQ(test::ReadAsNobody("/etc/hostname"), 0) << "runuser cannot run cat as nobody here";
  for (const char* name : {"Config.ini", "Config.ini.lock", "Log/Trace.log"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(test::ReadAsNobody((folder_ / name).string()), 0);
  }
}

TEST_F(PrivateFilesTest, RewriteKeepsTheModeOfAnExistingFile) {
  // 0644 and 0640 are wider than the 0600 a new file gets, so they show that a rewrite takes the
  // mode from the old file.
  for (mode_t mode : {0644, 0640, 0600}) {
    SCOPED_TRACE(mode);
    fs::path ini = folder_ / "Config.ini";
    test::WriteAll(ini, "[Data]\r\nPassword=old\r\n");
    fs::permissions(ini, fs::perms(mode));
    ASSERT_TRUE(WriteProfileString(ini.string(), "Data", "Password", "new"));
    EXPECT_EQ(ModeOf(ini), mode);
  }
}

TEST_F(PrivateFilesTest, WarnsOnceWhenConfigIsReadableByOthers) {
  fs::path ini = folder_ / "Config.ini";
  test::WriteAll(ini, "[Data]\r\n");
  LogConfig config;
  config.debug = 1;
  // Warnings are level 2, so this is the highest setting that still lets them into the file.
  config.logLevel = 2;
  config.logFolder = (folder_ / "Log").string() + "/";
  SetLogConfig(config);

  fs::permissions(ini, fs::perms(0600));
  EXPECT_FALSE(WarnIfReadableByOthers(ini.string()));
  fs::permissions(ini, fs::perms(0644));
  EXPECT_TRUE(WarnIfReadableByOthers(ini.string()));
  // The result describes the file on each call, while the log line comes once: the second call
  // returns true again but adds no warning.
  EXPECT_TRUE(WarnIfReadableByOthers(ini.string()));
  std::string log = test::ReadAll(folder_ / "Log/Trace.log");
  size_t first = log.find("Warning");
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find("Warning", first + 1), std::string::npos) << "warned twice:\n" << log;
  EXPECT_NE(log.find(ini.string()), std::string::npos) << log;
}

}  // namespace
}  // namespace corvane
