// mbtool probe, check, trace and monitor as a user runs them, on the demo
// map of loopback addresses in a program folder of the test's own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "EngineHarness.h"
#include "TestNetwork.h"

// Runs the built mbtool as a child process and judges it by its exit status, its two output
// streams and the files it leaves behind. Start spawns the program with stdout and stderr sent to
// files, and Finish waits for it and reads those files back into a Ran. The fixture's Mbtool
// chains the two for commands that end by themselves; the monitor tests call them one by one,
// because they must signal the process in between. SetUp gives each test its own folder with a
// small Config.ini and a copy of the demo map, so a test may change both.
extern char** environ;

namespace corvane {
namespace {

const std::string kMbtool = std::string(CORVANE_BIN_DIR) + "/mbtool";
// Used only as the source of copies: commands work on the copy in the test's folder.
const std::string kDemoMap = std::string(CORVANE_TEST_DATA) + "/../../data/demo.mbd";

struct Ran {
  // The exit code, 128 when a signal ended the program, or -1 when it did not start or could not
  // be waited for.
  int status = -1;
  std::string out;
  std::string err;
};

// Starts mbtool with `args` (behind the `before` program and its
// arguments when given); stdout goes to a file in `folder`.
pid_t Start(const std::vector<std::string>& args, const std::string& outFile,
            const std::vector<std::string>& before = {}) {
  // Owns the strings that argv points into, so it must be complete before the first pointer is
  // taken and live until the spawn returns.
  std::vector<std::string> copy = before;
  copy.push_back(kMbtool);
  copy.insert(copy.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : copy) argv.push_back(a.data());
  // The spawned program finds the end of its arguments by this null pointer.
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // O_TRUNC matters because tests run several commands into the same out.txt: a short output would
  // otherwise keep the tail of a longer one before it.
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const std::string errFile = outFile + ".err";
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  // posix_spawn does not search PATH, so argv[0] must be a path: mbtool's own, or that of the
  // program in `before`. It reports failure by its return value, which becomes pid -1 here and
  // status -1 in Finish.
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Waits for the exit before it opens the files, so both streams are complete when read.
Ran Finish(pid_t pid, const std::string& outFile) {
  Ran r;
  int status = 0;
  // The pid test comes first because waitpid(-1) would wait for any child of the test program
  // instead of failing.
  if (pid > 0 && waitpid(pid, &status, 0) == pid) r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  std::ifstream in(outFile);
  r.out.assign(std::istreambuf_iterator<char>(in), {});
  std::ifstream err(outFile + ".err");
  r.err.assign(std::istreambuf_iterator<char>(err), {});
  std::filesystem::remove(outFile + ".err");  // the folder holds only what mbtool made
  return r;
}

class MbtoolCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(kMbtool.c_str(), X_OK) != 0) GTEST_SKIP() << "mbtool is not built";
    // No pause between echoes and a short time-out keep the runs quick, and the alerts are on
    // because several tests look for an alarm text. The temporary stream closes at the end of the
    // statement, so the file is complete before a command reads it.
    std::ofstream(folder_.path() + "Config.ini") << "[Meshboard]\r\nPingTimeSpan=0\r\n[Options_Ping]\r\nPingTimeOut=300\r\n"
                                                    "[Options_Alert]\r\nIsAlert=1\r\nIsAlertPingNetOut=1\r\n["
                                                    "Options_System]\r\nIsSaveBeforeQuit=0\r\n";
    std::filesystem::copy_file(kDemoMap, folder_.path() + "demo.mbd");
  }
  // Takes `args` by value because it adds the folder option behind them. It blocks until the
  // command ends, and the next call overwrites out.txt.
  Ran Mbtool(std::vector<std::string> args, const std::vector<std::string>& before = {}) {
    args.push_back("--folder");
    args.push_back(folder_.path());
    std::string out = folder_.path() + "out.txt";
    return Finish(Start(args, out, before), out);
  }
  test::TempFolder folder_;
};

TEST_F(MbtoolCheck, ProbeCommands) {
  Ran echo = Mbtool({"probe", "echo", "127.0.0.1", "--ttl", "5"});
  // Status 4 is how the commands that send echoes report that they could not get an ICMP socket.
  if (echo.status == 4) GTEST_SKIP() << "no ICMP socket here";
  // rfind with position 0 is a prefix test; the time after it differs from run to run.
  EXPECT_EQ(echo.out.rfind("{\"status\":0,\"from\":\"127.0.0.1\",\"rtt\":", 0), 0u) << echo.out;
  EXPECT_EQ(Mbtool({"probe", "tcp", "127.0.0.1", "1"}).out, "{\"ms\":-1}\n");
  EXPECT_EQ(Mbtool({"probe", "resolve", "localhost"}).out, "127.0.0.1\n");
  // A TTL is one byte in the IP header, so 300 cannot be sent and is refused as a bad argument.
  EXPECT_EQ(Mbtool({"probe", "echo", "127.0.0.1", "--ttl", "300"}).status, 2);
  EXPECT_EQ(Mbtool({"probe", "echo", ""}).out, "{\"status\":-1,\"from\":\"\",\"rtt\":-1}\n");
}

TEST_F(MbtoolCheck, CheckPrintsOneLinePerAddressThenTheEnd) {
  Ran r = Mbtool({"check", folder_.path() + "demo.mbd"});
  ASSERT_EQ(r.status, 0) << r.out;
  std::vector<std::string> lines;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // Five address lines and the end line.
  ASSERT_EQ(lines.size(), 6u) << r.out;
  EXPECT_EQ(lines.back(), "{\"end\":true}");
  EXPECT_NE(lines[1].find("\"slot\":0,\"addr\":\"127.0.0.3\""), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("\"slot\":1,\"addr\":\"127.0.0.30\""), std::string::npos) << lines[2];
  // Without a state file the previous state is 0, so finding the address in state 16 is a change
  // and brings the alarm text.
  EXPECT_NE(lines[4].find("\"state\":16,\"prevState\":0,\"alarm\":\"TCP连接: "), std::string::npos)
      << lines[4];
  EXPECT_NE(lines[0].find("\"alarm\":null"), std::string::npos) << lines[0];
  // A map that cannot be read gives 1, apart from 3 for lost rows and 4 for no ICMP socket.
  EXPECT_EQ(Mbtool({"check", folder_.path() + "missing.mbd"}).status, 1);
}

// Result rows that never reach the database make the check fail with a
// status of its own and the count on standard error.
TEST_F(MbtoolCheck, RowsThatCannotBeWrittenAreCountedAndFailTheCheck) {
  // SetUp leaves recording out, so without this line the check would have no rows to write.
  std::ofstream(folder_.path() + "Config.ini", std::ios::app) << "[Options_Record]\r\nIsRecordPing=1\r\n";
  const std::string db = folder_.path() + "Corvane.db";
  struct Case {
    const char* what;
    // Runs after the old database file is removed, and leaves the file the check will meet.
    std::function<void()> prepare;
    int status;
    const char* err;  // expected on standard error (empty: no count)
  };
  const Case cases[] = {
      {"a database with its tables",
       [&] { ASSERT_EQ(Mbtool({"db", "init"}).status, 0); },
       0, ""},
      {"a file that is no database (it cannot be opened)",
       [&] { std::ofstream(db) << "not a database, just text that is long enough to be read as a header"; },
       3, "mbtool: 5 result rows could not be written to the database\n"},
      {"a PingInfo table that takes no row (every insert fails)",
       [&] {
         const std::string sql = "CREATE TABLE PingInfo(Id INTEGER PRIMARY KEY, HostIP TEXT CHECK (HostIP = ''));";
         // The shell sees the path in single quotes and the SQL in double quotes, since the SQL
         // holds single quotes itself. This case needs the sqlite3 program; without it the
         // assertion fails.
         ASSERT_EQ(std::system(("sqlite3 '" + db + "' \"" + sql + "\"").c_str()), 0);
       },
       3, "mbtool: 5 result rows could not be written to the database\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts with no database; removing a file that is not there is no error.
    std::filesystem::remove(db);
    // A failed ASSERT inside the lambda leaves only the lambda, so the check below still runs and
    // may report a second failure.
    c.prepare();
    Ran r = Mbtool({"check", folder_.path() + "demo.mbd"});
    EXPECT_EQ(r.status, c.status) << r.err;
    // Lost rows do not cut the output short: the end line is printed in every case.
    EXPECT_NE(r.out.find("{\"end\":true}"), std::string::npos) << r.out;
    // Looks for less than the full message, so that the case without an error fails on any count,
    // not just on 5.
    const size_t at = r.err.find("result rows");
    if (c.err[0] == 0) {
      EXPECT_EQ(at, std::string::npos) << r.err;
    } else {
      EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
  }
}

TEST_F(MbtoolCheck, TraceSavesTheNewPath) {
  Ran r = Mbtool({"trace", folder_.path() + "demo.mbd", "--save", folder_.path() + "traced.mbd"});
  ASSERT_EQ(r.status, 0) << r.out;
  // A loopback address has no router before it, so the target itself answers at TTL 1.
  EXPECT_NE(r.out.find("{\"target\":\"127.0.0.3\",\"ttl\":1,\"status\":0,\"from\":\"127.0.0.3\""),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("{\"path\":[256,258]}"), std::string::npos) << r.out;
  // Reads the saved file back through a second command, which proves the path reached the disk and
  // not only the output of trace.
  Ran dump = Mbtool({"map", "dump", folder_.path() + "traced.mbd"});
  std::string compact;
  // Dropping white space makes the search independent of the dump's layout. The cast is needed
  // because isspace is undefined for negative char values.
  for (char c : dump.out)
    if (!std::isspace(static_cast<unsigned char>(c))) compact += c;
  EXPECT_NE(compact.find("\"current\":[256,258]"), std::string::npos) << compact.substr(0, 400);
}

TEST_F(MbtoolCheck, MonitorStopsCleanlyOnSigterm) {
  std::string out = folder_.path() + "monitor.txt";
  pid_t pid = Start({"monitor", folder_.path() + "demo.mbd", "--folder", folder_.path()}, out);
  // Must stop the test on failure: kill with pid -1 would signal every process the user may
  // signal.
  ASSERT_GT(pid, 0);
  // Gives the program time to start; a SIGTERM that arrives before it is handled would end the
  // process and give 128 instead of 0.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  auto start = std::chrono::steady_clock::now();
  kill(pid, SIGTERM);
  Ran r = Finish(pid, out);
  EXPECT_EQ(r.status, 0);
  // The clock is read after Finish, so the limit covers the whole shutdown up to the exit.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// Names in the program folder but the command's output files, sorted.
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    // Comparing prefixes also leaves out the matching .err files.
    if (name.rfind("out.txt", 0) != 0 && name.rfind("monitor.txt", 0) != 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadConfig(const std::string& folder) {
  // Binary mode keeps each CR LF as it is, which a byte for byte comparison needs.
  std::ifstream in(folder + "Config.ini", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Commands that change no setting leave Config.ini as it was, byte for
// byte, and create nothing beside it (no lock, no temporary file).
TEST_F(MbtoolCheck, CommandsThatChangeNoSettingWriteNothing) {
  const std::string config = ReadConfig(folder_.path());
  const std::vector<std::string> entries = Entries(folder_.path());
  const std::vector<std::vector<std::string>> commands = {
      {"probe", "tcp", "127.0.0.1", "1"},
      {"probe", "resolve", "localhost"},
      {"check", folder_.path() + "demo.mbd"},
      {"trace", folder_.path() + "demo.mbd"},
      {"settings"},
      {"map", "dump", folder_.path() + "demo.mbd"},
  };
  for (const auto& command : commands) {
    std::string line;
    for (const std::string& word : command) line += word + " ";
    SCOPED_TRACE(line);
    Ran r = Mbtool(command);
    // Nothing accepts the connection on port 1, so the tcp probe exits with 1. The second word is
    // read only after the first is found to be "probe", as "settings" has no second word.
    EXPECT_EQ(r.status, command[0] == "probe" && command[1] == "tcp" ? 1 : 0);
    EXPECT_EQ(ReadConfig(folder_.path()), config);
    EXPECT_EQ(Entries(folder_.path()), entries);
  }
}

// monitor remembers its map as the last one: that key alone is written.
TEST_F(MbtoolCheck, MonitorWritesOnlyTheKeyItChanged) {
  const std::string config = ReadConfig(folder_.path());
  std::string out = folder_.path() + "monitor.txt";
  pid_t pid = Start({"monitor", folder_.path() + "demo.mbd", "--folder", folder_.path()}, out);
  ASSERT_GT(pid, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(pid, SIGTERM);
  // The file is read only after the exit, so it also holds what monitor writes while it stops.
  ASSERT_EQ(Finish(pid, out).status, 0);
  // The old text must come back unchanged with one new section behind it; a rewritten or reordered
  // file fails.
  EXPECT_EQ(ReadConfig(folder_.path()),
            config + "[History]\r\nLastMbdFile=" + folder_.path() + "demo.mbd\r\n");
}

// Without CAP_NET_RAW and outside ping_group_range (a fresh network
// namespace has "1 0"), the commands that send echoes say why and how to
// grant it, whatever Debug says, and check nothing.
TEST_F(MbtoolCheck, WithoutAnIcmpSocketNothingIsCheckedAndTheReasonIsShown) {
  if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs root and setpriv";
  // A program started by root gets its capabilities back on exec, except those missing from the
  // bounding set, so the right must go from there. The final "--" ends setpriv's own options, and
  // mbtool with its arguments follows.
  const std::vector<std::string> noRaw = {"/usr/bin/setpriv", "--bounding-set=-net_raw",
                                          "--inh-caps=-net_raw", "--"};
  const std::string map = folder_.path() + "demo.mbd";
  const std::vector<std::vector<std::string>> commands = {
      {"check", map}, {"trace", map}, {"monitor", map}, {"probe", "echo", "127.0.0.1"}};
  // The result says whether the namespace could be made; the expectations inside report for
  // themselves.
  bool ran = test::RunIsolated(CLONE_NEWNET, [&] {
    for (const auto& command : commands) {
      SCOPED_TRACE(command[0]);
      Ran r = Mbtool(command, noRaw);
      EXPECT_EQ(r.status, 4) << r.err;
      EXPECT_EQ(r.out, "") << "no address is reported";
      EXPECT_NE(r.err.find("CAP_NET_RAW"), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("ping_group_range"), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("setcap cap_net_raw+ep"), std::string::npos) << r.err;
    }
  });
  ASSERT_TRUE(ran) << "cannot make a network namespace";
}

TEST_F(MbtoolCheck, EveryCommandPrintsItsUsageOnHelp) {
  for (const char* command : {"probe", "check", "trace", "monitor", "settings", "map", "db"}) {
    // The helper adds --folder behind --help, so help must win over later options and over missing
    // operands.
    Ran r = Mbtool({command, "--help"});
    EXPECT_EQ(r.status, 0) << command << ": " << r.err;
    EXPECT_EQ(r.out.rfind(std::string("usage: ") + command, 0), 0u) << command << ": " << r.out;
  }
}

// A cron job's check: the state of each address is kept between runs, so
// the alarm text comes only when a state changed.
TEST_F(MbtoolCheck, CheckWithAStateFileAlarmsOnlyOnAChange) {
  const std::string state = folder_.path() + "states";
  const std::string map = folder_.path() + "demo.mbd";
  auto alarms = [](const std::string& out) {
    int n = 0;
    // The search text includes the opening quote of the value, so "alarm":null is not counted.
    // ++at moves past the start of a match, or the same one would be found forever.
    for (size_t at = 0; (at = out.find("\"alarm\":\"", at)) != std::string::npos; ++at) ++n;
    return n;
  };
  // The state file does not exist yet; that is a normal first run, not an error.
  Ran first = Mbtool({"check", map, "--state", state});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(alarms(first.out), 1) << first.out;
  Ran second = Mbtool({"check", map, "--state", state});
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(alarms(second.out), 0) << second.out;
  // The address is still in state 16, but now the previous state is 16 too, so there is no change
  // to report.
  EXPECT_NE(second.out.find("\"state\":16,\"prevState\":16"), std::string::npos) << second.out;
  EXPECT_EQ(alarms(Mbtool({"check", map}).out), 1) << "without the file every run starts afresh";

  // A file the check does not recognise is refused before any address is probed and is not
  // overwritten.
  std::ofstream(state, std::ios::trunc) << "something else\n";
  Ran damaged = Mbtool({"check", map, "--state", state});
  EXPECT_EQ(damaged.status, 1);
  EXPECT_EQ(damaged.out, "") << "nothing checked";
  EXPECT_NE(damaged.err.find("not a check state file"), std::string::npos) << damaged.err;
  std::ifstream in(state);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "something else\n") << "kept as it was";
}

// monitor prints each address and each alarm as it goes, and leaves the
// map file alone unless --save is given.
TEST_F(MbtoolCheck, MonitorPrintsAsItGoesAndWritesTheMapOnlyWhenAsked) {
  std::ofstream(folder_.path() + "Config.ini", std::ios::app) << "[Options_System]\r\nIsSaveBeforeQuit=1\r\n";
  const std::string map = folder_.path() + "demo.mbd";
  auto bytes = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string before = bytes(map);
  // --quiet drops the address lines but not the alarms, and only --save changes the map file.
  struct Case {
    std::vector<std::string> flags;
    bool addressLines;
    bool saved;
  } cases[] = {{{}, true, false}, {{"--quiet"}, false, false}, {{"--save"}, true, true}};
  for (const Case& c : cases) {
    std::string line;
    for (const auto& f : c.flags) line += f;
    SCOPED_TRACE(line);
    // copy_file fails when its target exists, so the old copy goes first. A fresh copy for each
    // case keeps `before` valid as the text to compare with.
    std::filesystem::remove(map);
    std::filesystem::copy_file(kDemoMap, map);
    std::vector<std::string> args = {"monitor", map, "--now", "--folder", folder_.path()};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    const std::string out = folder_.path() + "monitor.txt";
    pid_t pid = Start(args, out);
    ASSERT_GT(pid, 0);
    // The lines come while it runs: wait for the alarm line, then stop it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Polls the output file while monitor is still running. If the deadline passes, the process is
    // stopped all the same and the missing alarm is reported below.
    while (bytes(out).find("{\"alarm\":\"") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kill(pid, SIGTERM);
    Ran r = Finish(pid, out);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("{\"alarm\":\"TCP连接: "), std::string::npos) << r.out;
    // "sent" right after the address marks an address line; both sides are bool, so the line must
    // be there or be absent as the case says.
    EXPECT_EQ(r.out.find("\"addr\":\"127.0.0.3\",\"sent\"") != std::string::npos, c.addressLines) << r.out;
    EXPECT_EQ(bytes(map) != before, c.saved);
  }
}

}  // namespace
}  // namespace corvane
