// "mbtool db" end to end: the program run with a program folder of its own.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "TestDb.h"
#include "records/AccountRule.h"
#include "records/ConnectionString.h"
#include "records/LoginRules.h"
#include "records/RememberedUsers.h"
#include "records/ResultDb.h"
#include "records/UserManageRules.h"
#include "records/UserStore.h"

namespace corvane::test {
namespace {

// What one run left behind. A status of -1 means that the run could not be set up or that a signal
// ended the program; 127 means that execv failed.
struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs mbtool with `args`, feeding `input` on standard input.
ToolRun Mbtool(std::vector<std::string> args, const std::string& input = "") {
  std::string program = CORVANE_BIN_DIR "/mbtool";
  args.insert(args.begin(), program);
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return {};
  // Standard error goes to a file, not to a third pipe. The parent reads standard output to its
  // end first, and a program blocked on a full error pipe would never get there.
  FILE* errFile = std::tmpfile();
  if (errFile == nullptr) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(fileno(errFile), 2);
    // A child that kept the write end of its own input open would never see that input end.
    close(in[1]);
    close(out[0]);
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which stay unchanged until execv; the array must
    // end with a null pointer.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Leaves without running the test program's exit handlers or flushing its copied buffers a
    // second time.
    _exit(127);
  }
  close(in[0]);
  // The parent's copy of the write end has to go, or the read loop below would wait forever for
  // the end of output.
  close(out[1]);
  // All input is written before any output is read, so it has to fit into the pipe's buffer. The
  // few hundred bytes at most that these tests send do.
  if (!input.empty() && write(in[1], input.data(), input.size()) < 0) {
  }
  // Ends the program's input. With an empty input it meets the end at once, which is how a missing
  // password is tested.
  close(in[1]);
  ToolRun run;
  char buffer[4096];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) run.out.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  // Waiting comes after reading: a program with more output than the pipe holds could not exit
  // while nobody reads.
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Child and parent share one file position, which now stands behind the child's last message.
  std::rewind(errFile);
  while (size_t got = std::fread(buffer, 1, sizeof buffer, errFile)) run.err.append(buffer, got);
  std::fclose(errFile);
  return run;
}

// Gives each test a program folder of its own, so databases and settings do not carry over.
// Without a WriteConfig call the folder has no Config.ini.
class MbtoolDbTest : public testing::Test {
 protected:
  void SetUp() override {
    if (access(CORVANE_BIN_DIR "/mbtool", X_OK) != 0) GTEST_SKIP() << "mbtool is not built";
  }
  // The stream closes at the end of the method, so the file is complete before mbtool starts. A
  // second call replaces the earlier configuration, which the tests that loop over both databases
  // rely on.
  void WriteConfig(const std::string& dsn) {
    std::ofstream config(folder_.path() + "Config.ini");
    config << "[DB]\r\nDSN=" << dsn << "\r\n";
  }
  TempFolder folder_;
};

// The run's current directory is not the program folder: a relative file
// of a whole SQLite connection string is still made there.
TEST_F(MbtoolDbTest, ARelativeDatabaseFileLivesInTheProgramFolder) {
  const std::string& dir = folder_.path();
  WriteConfig("DRIVER=SQLite3;Database=relative.db");
  // The child inherits this current directory. Were it the program folder, the two checks at the
  // end would contradict each other.
  ASSERT_NE(std::filesystem::current_path().string() + "/", dir);
  ASSERT_EQ(Mbtool({"db", "init", "--folder", dir}).status, 0);
  EXPECT_TRUE(std::filesystem::exists(dir + "relative.db"));
  EXPECT_FALSE(std::filesystem::exists("relative.db"));
}

TEST_F(MbtoolDbTest, EmbeddedDatabaseFromInitToRows) {
  const std::string& dir = folder_.path();
  ASSERT_EQ(Mbtool({"db", "init", "--folder", dir}).status, 0);
  ASSERT_EQ(Mbtool({"db", "init", "--folder", dir}).status, 0);  // idempotent
  // The quote, the semicolon and the blank would upset SQL or a connection string put together
  // from raw text; the login below must accept the same password.
  EXPECT_EQ(Mbtool({"db", "adduser", "admin", "--folder", dir}, "pa'ss; word\n").status, 0);
  EXPECT_EQ(Mbtool({"db", "adduser", "admin", "--folder", dir}, "other\n").status, 1);  // taken
  EXPECT_EQ(Mbtool({"db", "adduser", "op", "--rights", "5", "--folder", dir}, "op\n").status, 0);
  // No input at all means no password, and the account is refused with 1. Rights of 64 in the next
  // call are an error in the arguments instead and give 2.
  EXPECT_EQ(Mbtool({"db", "adduser", "nopw", "--folder", dir}, "").status, 1);
  EXPECT_EQ(Mbtool({"db", "adduser", "x", "--rights", "64", "--folder", dir}, "p\n").status, 2);

  ToolRun ok = Mbtool({"db", "login", "admin", "--folder", dir}, "pa'ss; word\n");
  EXPECT_EQ(ok.status, 0);
  // The login prints the account's rights, and an account added without --rights has 0. A failed
  // login prints -1, which cannot be mistaken for that.
  EXPECT_EQ(ok.out, "0\n");
  // The password counts even when no line end follows it.
  EXPECT_EQ(Mbtool({"db", "login", "op", "--folder", dir}, "op").out, "5\n");
  ToolRun bad = Mbtool({"db", "login", "admin", "--folder", dir}, "wrong\n");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "-1\n");

  {
    // Empty settings and the folder lead to the same embedded database that mbtool uses without a
    // Config.ini. The block closes this connection before mbtool reads the rows.
    ResultDb db(ComposeConnectionString({}, dir));
    ASSERT_TRUE(db.Open());
    for (int i = 0; i < 3; ++i) {
      PingRow row;
      row.hostIp = "192.0.2." + std::to_string(i);
      row.nodeName = "say \"x\"\t";
      row.state = 1;
      ASSERT_TRUE(db.RecordPing(row));
    }
  }
  ToolRun rows = Mbtool({"db", "rows", "--limit", "2", "--folder", dir});
  EXPECT_EQ(rows.status, 0);
  std::vector<std::string> lines;
  std::stringstream in(rows.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 2u) << rows.out;
  EXPECT_NE(lines[0].find("\"HostIP\":\"192.0.2.2\""), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("\"StateFlag\":1,"), std::string::npos) << lines[0];
  // The node name is stored under Remark. Its quotes and its tab must come out escaped, or the
  // line would not be valid JSON.
  EXPECT_NE(lines[0].find("\"Remark\":\"say \\\"x\\\"\\t\""), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("\"StartTime\":null"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("\"HostIP\":\"192.0.2.1\""), std::string::npos) << lines[1];
  EXPECT_EQ(Mbtool({"db", "rows", "--table", "admin", "--folder", dir}).status, 2);  // hashes stay inside
  // A known table without rows prints nothing at all, not even an empty list.
  EXPECT_EQ(Mbtool({"db", "rows", "--table", "SmsLog", "--folder", dir}).out, "");
}

TEST_F(MbtoolDbTest, PostgresServerNamedByDsn) {
  CORVANE_SKIP_WITHOUT_POSTGRES();
  TestDatabase db(Backend::kPostgres);
  ASSERT_TRUE(db.ready());
  WriteConfig(db.connectionString());
  const std::string& dir = folder_.path();
  ASSERT_EQ(Mbtool({"db", "init", "--folder", dir}).status, 0);
  // Repeating init on a server must succeed as it does on the embedded file.
  ASSERT_EQ(Mbtool({"db", "init", "--folder", dir}).status, 0);
  EXPECT_EQ(Mbtool({"db", "adduser", "admin", "--folder", dir}, "pw\n").status, 0);
  EXPECT_EQ(Mbtool({"db", "login", "admin", "--folder", dir}, "pw\n").out, "0\n");
  EXPECT_EQ(Mbtool({"db", "rows", "--folder", dir}).status, 0);
}

TEST_F(MbtoolDbTest, MissingDriverFailsClearly) {
  WriteConfig("DRIVER={No Such Driver};PWD=secret");
  ToolRun run = Mbtool({"db", "init", "--folder", folder_.path()});
  EXPECT_EQ(run.status, 1);
  // The driver manager's own reason is passed on to the user, but the password in the same
  // connection string must not appear with it.
  EXPECT_NE(run.err.find("Can't open lib 'No Such Driver'"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("secret"), std::string::npos) << run.err;
}

// A database without the tables: each command says what failed and the
// driver's reason with its SQLSTATE.
TEST_F(MbtoolDbTest, FailuresSayWhy) {
  // Each expected text ends with the bracket that opens the driver's SQLSTATE, so a message that
  // stops before the reason does not match.
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string said;
  } cases[] = {
      {{"db", "adduser", "op"}, "pw\n", "mbtool: reading the accounts failed: ["},
      {{"db", "login", "op"}, "pw\n", "mbtool: checking the login failed: ["},
      {{"db", "rows"}, "", "mbtool: reading PingInfo failed: ["},
  };
  for (bool postgres : {false, true}) {
    // Without a server the SQLite half still runs, where a skip would give up the whole test.
    if (postgres && PostgresServer().empty()) continue;
    TestDatabase db(postgres ? Backend::kPostgres : Backend::kSqlite);
    ASSERT_TRUE(db.ready());
    WriteConfig(db.connectionString());
    for (const Case& c : cases) {
      std::vector<std::string> args = c.args;
      // The folder is added here because the table is built once, before the loop.
      args.insert(args.end(), {"--folder", folder_.path()});
      ToolRun run = Mbtool(args, c.input);
      EXPECT_EQ(run.status, 1) << c.args[1];
      EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
      // PostgreSQL reports an undefined table as 42P01; for SQLite the driver's text is checked.
      EXPECT_NE(run.err.find(postgres ? "42P01" : "no such table"), std::string::npos) << run.err;
    }
    // The name can be looked up, the row cannot be written.
    ASSERT_TRUE(db.Execute("CREATE TABLE admin (id INTEGER, UserName VARCHAR(64))"));
    ToolRun run = Mbtool({"db", "adduser", "op", "--folder", folder_.path()}, "pw\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("mbtool: adding the account failed: ["), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(postgres ? "42703" : "no column named Pwd"), std::string::npos) << run.err;
  }
}

// "mbtool check" with the server down from the start: standard error says
// that rows wait, and at the end how many are lost.
TEST_F(MbtoolDbTest, CheckSaysThatRowsWaitForTheDatabase) {
  // Nothing is expected to listen on port 1, so connecting fails from the start. The temporary
  // stream closes at the end of the statement, before mbtool reads the file.
  std::ofstream(folder_.path() + "Config.ini")
      << "[DB]\r\nDSN=DRIVER={PostgreSQL Unicode};Server=127.0.0.1;Port=1;Database=corvane;UID=corvane\r\n"
         "[Options_Record]\r\nIsRecordPing=1\r\n[Meshboard]\r\nPingTimeSpan=0\r\n[Options_Ping]\r\nPingTimeOut=300\r\n"
         "[Options_System]\r\nIsSaveBeforeQuit=0\r\n";
  const std::string map = folder_.path() + "demo.mbd";
  {
    // The check works on a copy in the program folder, not on the file in the source tree.
    std::ifstream in(CORVANE_SOURCE_DIR "/data/demo.mbd", std::ios::binary);
    std::ofstream out(map, std::ios::binary);
    out << in.rdbuf();
  }
  ToolRun run = Mbtool({"check", map, "--folder", folder_.path()});
  // Lost rows have a status of their own, 3, although the check itself ran to its end and printed
  // the closing record.
  EXPECT_EQ(run.status, 3) << "rows were lost: " << run.err;
  EXPECT_NE(run.out.find("{\"end\":true}"), std::string::npos) << run.out;
  // The warning comes before any row has been queued, hence the count of 0.
  EXPECT_NE(run.err.find("mbtool: the result database does not answer: 0 rows wait in memory"), std::string::npos)
      << run.err;
  // The count belongs to this map and these settings; changing the demo map can change it.
  EXPECT_NE(run.err.find("mbtool: 5 result rows could not be written to the database"), std::string::npos) << run.err;
}

// The keys of "db rows" are our column names on every database (the
// PostgreSQL driver reports them in lower case).
TEST_F(MbtoolDbTest, RowsHaveTheSameKeysOnBothDatabases) {
  using V = std::vector<std::string>;
  // The keys are compared as lists, so their order and spelling count, including the capital ID of
  // SmsLog beside the id of the other two.
  const std::pair<std::string, V> tables[] = {
      {"PingInfo",
       {"id", "HostIP", "RecordTime", "MaxRTT", "MinRTT", "AveRTT", "SendPackets", "LostPackets",
        "LostPacketRate", "StateFlag", "NetState", "Remark", "AssetNumber", "StartTime", "WorkTimeStart",
        "WorkTimeEnd", "AddedInfo", "AlarmAddress"}},
      {"SnmpInfo", {"id", "HostIP", "HostName", "RecordTime", "OID1", "Value1", "OID2", "Value2", "OID3", "Value3"}},
      {"SmsLog", {"ID", "Phone", "Content", "Result", "SendTime"}},
  };
  for (bool postgres : {false, true}) {
    if (postgres && PostgresServer().empty()) continue;
    SCOPED_TRACE(postgres ? "PostgreSQL" : "SQLite");
    TestDatabase db(postgres ? Backend::kPostgres : Backend::kSqlite);
    ASSERT_TRUE(db.ready());
    WriteConfig(db.connectionString());
    ASSERT_EQ(Mbtool({"db", "init", "--folder", folder_.path()}).status, 0);
    {
      // Writes one row to each of two tables and closes its connection before mbtool runs. SmsLog
      // gets its row by plain SQL below.
      ResultDb results(db.connectionString());
      ASSERT_TRUE(results.Open());
      PingRow ping;
      ping.hostIp = "192.0.2.1";
      ping.state = 8;
      ASSERT_TRUE(results.RecordPing(ping));
      SnmpRow snmp;
      snmp.hostIp = "192.0.2.1";
      snmp.monitors[0] = {"1.3.6.1.2.1.1.3.0", "uptime", "42"};
      ASSERT_TRUE(results.RecordSnmp(snmp));
    }
    ASSERT_TRUE(db.Execute("INSERT INTO SmsLog (Phone, Content, Result) VALUES ('13900000000', 'x', 1)"));
    for (const auto& [table, keys] : tables) {
      ToolRun run = Mbtool({"db", "rows", "--table", table, "--limit", "1", "--folder", folder_.path()});
      ASSERT_EQ(run.status, 0) << run.err;
      V found;
      for (size_t at = run.out.find('"'); at != std::string::npos; at = run.out.find('"', at + 1)) {
        size_t end = run.out.find('"', at + 1);
        if (end == std::string::npos) break;
        if (end + 1 < run.out.size() && run.out[end + 1] == ':') found.push_back(run.out.substr(at + 1, end - at - 1));
        at = end;
      }
      EXPECT_EQ(found, keys) << run.out;
    }
    ToolRun ping = Mbtool({"db", "rows", "--limit", "1", "--folder", folder_.path()});
    // The comma belongs to the text searched for: it shows an unquoted number and keeps 80 from
    // passing as 8.
    EXPECT_NE(ping.out.find("\"StateFlag\":8,"), std::string::npos) << ping.out;
  }
}

// One rule for names and passwords on every path: an account made by
// "mbtool db adduser", by the new-account page or by the store is reached
// by the login dialog and by "mbtool db login" alike, typed with or without
// blanks at the ends; a name one of them could not reach is refused by all.
TEST_F(MbtoolDbTest, AccountRuleThroughEveryPath) {
  // 64 characters of three UTF-8 bytes each, 192 bytes in all. That this name is accepted and one
  // more character is not shows that the limit counts characters.
  const std::string cjk64 = [] {
    std::string text;
    for (int i = 0; i < 64; ++i) text += "值";
    return text;
  }();
  // Blanks, tabs and line ends around a name are cut off while a blank inside stays, so " sp ace "
  // is stored as "sp ace". Refused are names that are too long, names with a separator or an inner
  // tab, and names with nothing left after trimming.
  struct Case {
    std::string typedName;
    std::string typedPassword;
    std::optional<std::string> stored;  // nullopt: refused
  } cases[] = {
      {" sp ace ", " pw ", "sp ace"},
      {"\tadmin\n", "top secret", "admin"},
      {"op", "  inner  blanks  ", "op"},
      {std::string(64, 'n'), "pw", std::string(64, 'n')},
      {cjk64, "pw", cjk64},
      {std::string(65, 'n'), "pw", std::nullopt},
      {cjk64 + "值", "pw", std::nullopt},
      {"a|b", "pw", std::nullopt},
      {"a:b", "pw", std::nullopt},
      {"a,b", "pw", std::nullopt},
      {"tab\tinside", "pw", std::nullopt},
      {"   ", "pw", std::nullopt},
  };
  enum class Path { kMbtool, kNewUserPage, kStore };
  const LoginState admin{"admin", "x", 0, "已登录"};
  for (bool postgres : {false, true}) {
    if (postgres && PostgresServer().empty()) continue;
    TestDatabase db(postgres ? Backend::kPostgres : Backend::kSqlite);
    ASSERT_TRUE(db.ready());
    WriteConfig(db.connectionString());
    const std::string& dir = folder_.path();
    ASSERT_EQ(Mbtool({"db", "init", "--folder", dir}).status, 0);
    // Opened after init, so the tables it works on exist.
    UserStore store(db.connectionString());
    for (const Case& c : cases) {
      for (Path path : {Path::kMbtool, Path::kNewUserPage, Path::kStore}) {
        SCOPED_TRACE("name '" + c.typedName + "', path " + std::to_string(static_cast<int>(path)) +
                     (postgres ? ", PostgreSQL" : ", SQLite"));
        bool created = false;
        switch (path) {
          case Path::kMbtool:
            created = Mbtool({"db", "adduser", c.typedName, "--rights", "5", "--folder", dir},
                             c.typedPassword + "\n")
                          .status == 0;
            break;
          case Path::kNewUserPage: {
            NewUserPage page = OpenNewUserPage("cvn01");
            page.name = c.typedName;
            page.password = page.confirmation = c.typedPassword;
            // Leaving the name box comes before the button, as in the dialog, and decides whether
            // the button is enabled.
            NameBoxLeft(page, store, admin);  // a blank name is left to the button
            if (!AccountText(c.typedName).empty()) {
              EXPECT_EQ(page.registerEnabled, c.stored.has_value());
            }
            // Success is recognised by the message shown to the user, so a change to that text
            // must be made here too.
            created = RegisterUserAction(page, store, admin).text == "注册用户成功!";
            break;
          }
          case Path::kStore:
            created = store.AddUser(c.typedName, c.typedPassword, 5);
            break;
        }
        EXPECT_EQ(created, c.stored.has_value());
        // Reads the table itself, so the result does not depend on what the path under test
        // reports.
        const std::vector<std::string> names = db.Query("SELECT UserName FROM admin");
        if (!c.stored) {
          // A refusal must leave no row behind. The name after the check is evaluated when the
          // check fails, so front() is not called on an empty list.
          EXPECT_TRUE(names.empty()) << names.front();
          continue;
        }
        // Exactly one row is expected, because the account of the previous pass has been deleted.
        EXPECT_EQ(names, std::vector<std::string>{*c.stored});
        // The page gives new accounts no rights, while the other two paths ask for 5.
        const int rights = path == Path::kNewUserPage ? kNoRights : 5;
        // The login dialog, typed as created and trimmed.
        for (const std::string& name : {c.typedName, *c.stored}) {
          LoginBoxes boxes;
          boxes.name = name;
          boxes.password = c.typedPassword;
          // State and settings are new for each spelling, so the checks below cannot pass on what
          // an earlier login left.
          LoginState state;
          LoginSettings settings;
          EXPECT_TRUE(LoginOk(boxes, store, state, settings, kShippedSavedPwdKey).ok) << name;
          // Whatever was typed, the session carries the stored spelling.
          EXPECT_EQ(state.userName, *c.stored);
          EXPECT_EQ(state.rights, rights);
          // A remembered account is kept as a bar, the name and a colon, which a name containing
          // either character would break.
          EXPECT_NE(settings.Users.find("|" + *c.stored + ":"), std::string::npos) << settings.Users;
        }
        ToolRun login = Mbtool({"db", "login", c.typedName, "--folder", dir}, c.typedPassword + "\n");
        EXPECT_EQ(login.out, std::to_string(rights) + "\n") << login.err;
        // Empties the table again, so the next path can create the same name without finding it
        // taken.
        ASSERT_TRUE(store.DeleteUser(*c.stored));
      }
    }
  }
}

}  // namespace
}  // namespace corvane::test
