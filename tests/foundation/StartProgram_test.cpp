/*
 * Starts a small shell script through StartProgram and reads back what it saw: its working folder
 * and its arguments. The fixture makes a temporary folder the program folder before any start,
 * because programs are looked up there by name. The script runs on its own, so the tests poll for
 * its output file or for the end of its process. A last test covers how stored paths and single
 * path components are turned into usable ones.
 */
#include "foundation/StartProgram.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "foundation/Log.h"
#include "foundation/ProgramFolder.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

class StartProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("corvane-start-" + std::to_string(getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    SetProgramFolder(folder_.string());
    // Writes its working folder and each argument on a line of its own.
    std::ofstream script(folder_ / "echoargs");
    // The output is built under another name and then renamed, so out.txt is complete as soon as
    // it exists.
    script << "#!/bin/sh\npwd > out.tmp\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> out.tmp; done\n"
              "mv out.tmp out.txt\n";
    // The script must be closed before it is started: its text has to be on file, and Linux
    // refuses to execute a file that is open for writing.
    script.close();
    chmod((folder_ / "echoargs").c_str(), 0755);
  }
  void TearDown() override {
    SetLogConfig(LogConfig{});
    fs::remove_all(folder_);
  }
  std::string WaitForOutput() {
    // Waits at most 500 times 10 ms, about five seconds. If the file never comes, the result is an
    // empty string and the caller's comparison fails.
    for (int i = 0; i < 500 && !fs::exists(folder_ / "out.txt"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(folder_ / "out.txt");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  fs::path folder_;
};

TEST_F(StartProgramTest, RunsInProgramFolderWithArgumentsUntouchedByAShell) {
  int pid = StartProgram("echoargs", {"a b", "; rm -rf x", "$(id)", "-n"});
  ASSERT_GT(pid, 0);
  std::string expected = fs::canonical(folder_).string() + "\na b\n; rm -rf x\n$(id)\n-n\n";
  EXPECT_EQ(WaitForOutput(), expected);
}

TEST_F(StartProgramTest, ChildIsReapedAfterItEnds) {
  int pid = StartProgram("echoargs", {});
  ASSERT_GT(pid, 0);
  WaitForOutput();
  bool gone = false;
  for (int i = 0; i < 500 && !gone; ++i) {
    // A zombie still has its /proc entry, so the entry goes away only once the child has been
    // waited for, which this test does not do itself.
    gone = !fs::exists("/proc/" + std::to_string(pid));
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone) << "the child stayed a zombie";
}

TEST_F(StartProgramTest, MissingProgramIsLoggedAsErrorWithItsPath) {
  LogConfig config;
  config.debug = 1;
  config.logLevel = kLogError;
  config.logFolder = (folder_ / "Log").string();
  SetLogConfig(config);
  EXPECT_EQ(StartProgram("no-such-program-here", {}), -1);
  EXPECT_EQ(StartProgram("sub/missing", {}), -1);
  std::ifstream in(folder_ / "Log" / "Trace.log");
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_NE(ss.str().find("Error:"), std::string::npos);
  EXPECT_NE(ss.str().find("no-such-program-here"), std::string::npos);
  EXPECT_NE(ss.str().find((folder_ / "sub/missing").string()), std::string::npos);
}

TEST(ProgramFolderTest, StoredPathsAndSafeComponents) {
  fs::path folder = fs::temp_directory_path() / ("corvane-pf-" + std::to_string(getpid()));
  fs::create_directories(folder / "bg");
  std::ofstream(folder / "bg" / "map.jpg") << "x";
  SetProgramFolder(folder.string());
  std::string base = ProgramFolder();
  // In the first case only the last folder and the file name count: bg/map.jpg exists below the
  // program folder and is used. pics/gone.jpg does not, so the bare file name is put in the
  // program folder.
  struct Case {
    std::string stored, expected;
  } cases[] = {
      {"C:\\Corvane\\bg\\map.jpg", base + "bg/map.jpg"},     // found by name in its folder
      {"D:\\old\\pics\\gone.jpg", base + "gone.jpg"},        // not there: program folder
      {"bg\\map.jpg", base + "bg/map.jpg"},                  // relative, Windows separators
      {"/abs/x.jpg", "/abs/x.jpg"},
  };
  for (const Case& c : cases) EXPECT_EQ(ResolveStoredPath(c.stored), c.expected) << c.stored;
  // A slash becomes an underscore, which leaves the dots of "../etc/passwd" as plain characters of
  // one name. A leading dash is replaced too, so the name cannot be read as an option.
  struct Name {
    std::string in, out;
  } names[] = {{"../etc/passwd", ".._etc_passwd"}, {"..", "_"}, {"", "_"}, {"-rf", "_rf"}, {"路由器", "路由器"}};
  for (const Name& n : names) EXPECT_EQ(SafePathComponent(n.in), n.out) << n.in;
  fs::remove_all(folder);
}

}  // namespace
}  // namespace corvane
