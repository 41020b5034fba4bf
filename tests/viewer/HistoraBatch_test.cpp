// `histora --batch`: the program on a program folder of its own with an
// embedded database, as a user runs it.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ViewerTestSupport.h"
#include "records/ConnectionString.h"
#include "records/DbTables.h"
#include "records/OdbcStatement.h"

namespace corvane::histora {
namespace {

// Runs the built histora binary as a child process and judges it by its exit status, its two
// output streams and the files it leaves behind. The test first fills a program folder with a
// configuration, page templates and two ping rows, then calls RunHistora for one query after
// another, and each call returns a ProgramRun. These runs share one database and one output
// folder, so files of an earlier run are still there during a later one.
struct ProgramRun {
  int status = -1;
  std::string out, err;
};

ProgramRun RunHistora(const std::vector<std::string>& args) {
  std::vector<std::string> all = {CORVANE_BIN_DIR "/histora"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers refer to the characters held by the strings in all, so that vector must stay
  // unchanged until execv. The null pointer added after the loop ends the list for execv.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2], err[2];
  EXPECT_EQ(pipe(out), 0);
  EXPECT_EQ(pipe(err), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    // execv returns only on failure. _exit then ends the child at once, without running the test
    // program's exit handlers, and 127 reaches the caller as the status.
    execv(argv[0], argv.data());
    _exit(127);
  }
  // The parent has to give up its copies of the write ends, or the reads below would not see end
  // of file after the child exits.
  close(out[1]);
  close(err[1]);
  ProgramRun run;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) run.out.append(buffer, static_cast<size_t>(n));
  for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;) run.err.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  close(err[0]);
  int status = 0;
  // Waiting comes after reading, because a child blocked on a full pipe would not exit.
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(HistoraBatch, WritesThePageAndPicturesAndPrintsItsPath) {
  test::UseTestTimeZone();
  corvane::test::TempFolder folder, out;
  {
    std::ofstream ini(folder.path() + "Config.ini", std::ios::binary);
    ini << "[DB]\r\nDSN=Default\r\n";
  }
  for (const char* page : {"Ping.dat", "Snmp.dat", "Status.dat", "Report.dat"})
    std::filesystem::copy_file(std::string(CORVANE_SOURCE_DIR "/data/") + page, folder.path() + page);
  {
    OdbcConnection connection;
    ASSERT_TRUE(connection.Connect(ConnectionStringOfFolder(folder.path())));
    std::string error;
    ASSERT_TRUE(CreateTables(connection, &error)) << error;
    // Down at 10:00 and good again at 10:05, which gives the outage of five minutes expected
    // below.
    ASSERT_TRUE(connection.Execute(
        "INSERT INTO PingInfo (HostIP, RecordTime, StateFlag, SendPackets, LostPackets, LostPacketRate, MaxRTT, "
        "MinRTT, AveRTT) VALUES ('192.0.2.1', '2026-12-14 10:00:00', 1, 4, 4, 100, 0, 0, 0), "
        "('192.0.2.1', '2026-12-14 10:05:00', 0, 4, 0, 0, 30, 10, 20)"));
  }
  const std::vector<std::string> common = {"--batch", "--folder", folder.path(), "--out", out.path()};
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> args = common;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  ProgramRun ping = RunHistora(with({"--ping", "--host", "192.0.2.%", "--from", "2026-12-14 00:00:00", "--to",
                              "2026-12-14 23:00:00"}));
  ASSERT_EQ(ping.status, 0) << ping.err;
  EXPECT_EQ(ping.out, out.path() + "data.html\n");
  // The percent sign of the host pattern becomes an underscore in the file name, and the second
  // underscore starts the suffix.
  EXPECT_TRUE(std::filesystem::exists(out.path() + "192.0.2.__AveRtt.bmp"));
  EXPECT_TRUE(std::filesystem::exists(out.path() + "192.0.2.__LostPacketRate.bmp"));

  ProgramRun outage = RunHistora(with({"--outage", "--all-hosts", "--work", "08:30-17:30", "--from", "2026-12-14 00:00:00",
                                "--to", "2026-12-14 23:00:00", "--xlsx", out.path() + "o.xlsx"}));
  ASSERT_EQ(outage.status, 0) << outage.err;
  EXPECT_NE(test::ReadPage(out.path() + "Status.html").find("0天0小时5分0秒"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(out.path() + "o.xlsx"));

  ProgramRun report = RunHistora(with({"--report", "3", "--host", "192.0.2.1", "--from", "2026-12-14 00:00:00"}));
  ASSERT_EQ(report.status, 0) << report.err;
  EXPECT_TRUE(std::filesystem::exists(out.path() + "192.0.2.1_状态数.bmp"));

  ProgramRun none = RunHistora(with({"--ping", "--host", "203.0.113.9", "--from", "2026-12-14 00:00:00", "--to",
                              "2026-12-14 23:00:00"}));
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("无记录"), std::string::npos);
  EXPECT_EQ(RunHistora(with({"--ping"})).status, 2);
}

}  // namespace
}  // namespace corvane::histora
