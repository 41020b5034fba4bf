// mbtool snmp get|set|scan against a real snmpd on a loopback port.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "MbtoolRun.h"
#include "snmp/SnmpAgent.h"

namespace corvane {
namespace {

using json = nlohmann::json;
using test::MbtoolResult;

class MbtoolSnmp : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(test::kMbtool.c_str(), X_OK) != 0) GTEST_SKIP() << "mbtool is not built";
    if (!agent_.Available()) GTEST_SKIP() << agent_.Reason();
  }
  // Takes the arguments by value because it changes them: {"get", ...} becomes snmp get ... --port
  // N. A test that wants the port from the settings, or a bad port, calls RunMbtool itself.
  MbtoolResult Snmp(std::vector<std::string> args) {
    args.insert(args.begin(), "snmp");
    args.push_back("--port");
    args.push_back(std::to_string(agent_.Port()));
    return test::RunMbtool(args, home_.path());
  }
  // json::parse throws on a line that is not JSON, so stray text in standard output fails the test
  // instead of being passed over.
  static std::vector<json> Json(const MbtoolResult& r) {
    std::vector<json> lines;
    for (const std::string& line : test::Lines(r.out)) lines.push_back(json::parse(line));
    return lines;
  }

  test::SnmpAgent agent_;
  test::TempFolder home_;
};

TEST_F(MbtoolSnmp, GetPrintsOneLinePerBinding) {
  MbtoolResult r = Snmp(
      {"get", "127.0.0.1", "public", test::kAgentCounterOid, test::kAgentUpTimeOid, test::kAgentStringOid});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto lines = Json(r);
  ASSERT_EQ(lines.size(), 3u) << r.out;
  // 3000000000 is above 2147483647, the largest signed 32-bit number, so a Counter32 handled as
  // signed would come out negative here.
  EXPECT_EQ(lines[0],
            json({{"oid", test::kAgentCounterOid}, {"syntax", "Counter32"}, {"text", "3000000000"}}));
  EXPECT_EQ(lines[1]["syntax"], "TimeTicks");
  // get prints the raw hundredths of a second. 9006100 of them are 90061 seconds, or 1 day, 1
  // hour, 1 minute and 1 second, the form the scan test expects for its up time.
  EXPECT_EQ(lines[1]["text"], "9006100");
  EXPECT_EQ(lines[2]["text"], "12abc value");

  // noSuchName in version 1: the request's bindings come back as they were sent.
  MbtoolResult missing = Snmp({"get", "127.0.0.1", "public", test::kAgentCounterOid, test::kAgentMissingOid});
  // A missing name is not a failure of the command: it ends with 0. The counter, which does exist,
  // also comes back as NULL, since one bad name spoils the whole version 1 request.
  ASSERT_EQ(missing.exitCode, 0) << missing.err;
  EXPECT_EQ(
      Json(missing),
      (std::vector<json>{{{"oid", test::kAgentCounterOid}, {"syntax", "NULL"}, {"text", "Null Value!"}},
                         {{"oid", test::kAgentMissingOid}, {"syntax", "NULL"}, {"text", "Null Value!"}}}));
}

TEST_F(MbtoolSnmp, SetThenGetOfTheSameObject) {
  MbtoolResult set = Snmp({"set", "127.0.0.1", "private", test::kAgentWritableOid, "set by mbtool"});
  ASSERT_EQ(set.exitCode, 0) << set.err;
  ASSERT_EQ(Json(set).size(), 1u);
  EXPECT_EQ(Json(set)[0]["text"], "set by mbtool");
  // This is a second process with another community, so the text can only come from the agent and
  // not from anything the set command kept.
  MbtoolResult got = Snmp({"get", "127.0.0.1", "public", test::kAgentWritableOid});
  ASSERT_EQ(got.exitCode, 0) << got.err;
  EXPECT_EQ(Json(got)[0]["text"], "set by mbtool");
}

TEST_F(MbtoolSnmp, FailuresPrintAnErrorLine) {
  // These requests fail with exit code 1 and a single JSON error line on standard output. One bad
  // OID is enough: with "1.3.x" second, no line is printed for the good OID before it. "-oops" is
  // taken as the host and not as an option. The wrong community is the slow case, as it waits out
  // the 5 seconds.
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"get", "127.0.0.1", "wrong", test::kAgentIntegerOid}, "no answer within 5 s"},
      {{"get", "127.0.0.1", "public", "sysUpTime.0"}, "not an OID in dotted numbers: sysUpTime.0"},
      {{"get", "127.0.0.1", "public", test::kAgentIntegerOid, "1.3.x"},
       "not an OID in dotted numbers: 1.3.x"},
      {{"get", "-oops", "public", test::kAgentIntegerOid}, "the request could not be sent to -oops"},
  };
  for (const auto& c : cases) {
    MbtoolResult r = Snmp(c.args);
    EXPECT_EQ(r.exitCode, 1) << c.error;
    ASSERT_EQ(Json(r).size(), 1u) << r.out;
    EXPECT_EQ(Json(r)[0], json({{"error", c.error}}));
  }
}

TEST_F(MbtoolSnmp, UsageErrors) {
  // In turn: get without an OID, set without a value, a word that is no snmp command, and scan
  // without a map file. Snmp() still adds a valid --port, so the port is not what fails.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"get", "127.0.0.1", "public"}, {"set", "127.0.0.1", "private", "1.3.6.1"}, {"walk"}, {"scan"}}) {
    EXPECT_EQ(Snmp(args).exitCode, 2) << args[0];
  }
  // Called directly because Snmp() would add a second, valid --port after the bad one.
  EXPECT_EQ(test::RunMbtool({"snmp", "get", "127.0.0.1", "public", "1.3.6.1", "--port", "x"}, home_.path())
                .exitCode,
            2);
}

// The agents' port comes from the settings here (no --port).
TEST_F(MbtoolSnmp, ScanPrintsTheValuesAndAlarmsOfEachNode) {
  test::WriteFile(home_.path() + "Config.ini", "[Options_Alert]\nIsAlert=1\nIsAlertSnmp=1\n[Options_Snmp]\nSnmpPort=" +
                                                   std::to_string(agent_.Port()) + "\n");
  const std::string map = home_.path() + "snmp.json";
  // Of the three monitors only "eighty" meets its condition, 80 = 80. "negative" asks for -42 > 0,
  // which is false, and "up" with cond "0" raises no alarm. Node 301 has no snmpCheck and must not
  // appear in the output.
  test::WriteFile(map, R"({"nodes": [
    {"id": 300, "name": "agent", "addrs": ["127.0.0.1"], "rect": [220, 284, 252, 316], "snmpCheck": 1,
     "community": "public", "monitors": [
       {"name": "up", "oid": "1.3.6.1.2.1.1.3.0", "threshold": 0, "cond": "0"},
       {"name": "eighty", "oid": "1.3.6.1.4.1.8072.9999.8.0", "threshold": 80, "cond": "="},
       {"name": "negative", "oid": "1.3.6.1.4.1.8072.9999.1.0", "threshold": 0, "cond": ">"}]},
    {"id": 301, "name": "off", "addrs": ["127.0.0.3"], "rect": [320, 284, 352, 316]}]})");
  ASSERT_EQ(test::RunMbtool({"map", "build", map, home_.path() + "snmp.mbd"}, home_.path()).exitCode, 0);
  MbtoolResult r = test::RunMbtool({"snmp", "scan", home_.path() + "snmp.mbd"}, home_.path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto lines = Json(r);
  ASSERT_EQ(lines.size(), 1u) << r.out;
  EXPECT_EQ(lines[0]["name"], "agent");
  // Values come in the order of the monitors, and -42 shows that the sign is kept.
  EXPECT_EQ(lines[0]["values"], json({"活动时间: 1天1小时1分1秒", "80", "-42"}));
  EXPECT_GT(lines[0]["tSnmpChecked"].get<int>(), 0);
  ASSERT_EQ(lines[0]["alarms"].size(), 1u);
  // Only this part of the alarm is compared; what stands before the bar is left open.
  EXPECT_NE(lines[0]["alarms"][0].get<std::string>().find(
                "| 127.0.0.1(agent) 监测目标: eighty 值: 80 = 告警阀值: 80"),
            std::string::npos);
}

TEST_F(MbtoolSnmp, ScanWritesSnmpInfoRowsWhenAsked) {
  test::WriteFile(home_.path() + "Config.ini", "[Options_Record]\nIsRecordSnmp=1\n");
  const std::string map = home_.path() + "snmp.json";
  test::WriteFile(map, R"({"nodes": [
    {"id": 300, "name": "agent", "addrs": ["127.0.0.1"], "rect": [220, 284, 252, 316], "snmpCheck": 1,
     "community": "public", "monitors": [{"name": "counter", "oid": "1.3.6.1.4.1.8072.9999.2.0", "cond": "0"}]}]})");
  ASSERT_EQ(test::RunMbtool({"map", "build", map, home_.path() + "snmp.mbd"}, home_.path()).exitCode, 0);
  // The database is set up before the scan so that the row has a table to go to. Where that cannot
  // be done, the test is skipped rather than failed.
  MbtoolResult init = test::RunMbtool({"db", "init"}, home_.path());
  if (init.exitCode != 0) GTEST_SKIP() << "no embedded database here: " << init.err;
  // This Config.ini sets no SnmpPort, so the port is passed through Snmp().
  MbtoolResult r = Snmp({"scan", home_.path() + "snmp.mbd"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  MbtoolResult rows = test::RunMbtool({"db", "rows", "--table", "SnmpInfo"}, home_.path());
  ASSERT_EQ(rows.exitCode, 0) << rows.err;
  const auto lines = test::Lines(rows.out);
  // One node with one monitor gives exactly one row.
  ASSERT_EQ(lines.size(), 1u) << rows.out;
  EXPECT_NE(lines[0].find("3000000000"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("1.3.6.1.4.1.8072.9999.2.0(counter)"), std::string::npos) << lines[0];
}

// monitor runs the SNMP scan as the view's timer 8 would (--now: at once as
// well): a line per node scanned, as snmp scan prints it, and an alarm line
// per SNMP alarm; --quiet leaves the alarm lines only. No scan with the SNMP
// scans switched off.
TEST_F(MbtoolSnmp, MonitorRunsTheSnmpScanOfTheSettings) {
  const std::string map = home_.path() + "snmp.json";
  test::WriteFile(map, R"({"nodes": [
    {"id": 300, "name": "agent", "addrs": ["127.0.0.1"], "rect": [220, 284, 252, 316], "snmpCheck": 1,
     "community": "public", "monitors": [{"name": "eighty", "oid": "1.3.6.1.4.1.8072.9999.8.0", "threshold": 80,
     "cond": "="}]}]})");
  ASSERT_EQ(test::RunMbtool({"map", "build", map, home_.path() + "snmp.mbd"}, home_.path()).exitCode, 0);
  // The flag "--now" stands for a plain run, as that argument is always passed; "--quiet" is added
  // to it. The last two columns say which kinds of line must appear and, when false, must not.
  const struct {
    const char* flag;
    int autoSnmp;
    bool nodeLine;
    bool alarmLine;
  } cases[] = {{"--now", 1, true, true}, {"--quiet", 1, false, true}, {"--now", 0, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.flag) + " IsAutoSnmp=" + std::to_string(c.autoSnmp));
    test::WriteFile(home_.path() + "Config.ini",
                    "[Options_Alert]\nIsAlert=1\nIsAlertSnmp=1\n[Options_Snmp]\nIsAutoSnmp=" +
                        std::to_string(c.autoSnmp) + "\nSpanAutoSnmp=1\nSnmpPort=" + std::to_string(agent_.Port()) +
                        "\n");
    std::vector<std::string> args = {"monitor", home_.path() + "snmp.mbd", "--now"};
    if (std::string(c.flag) == "--quiet") args.push_back("--quiet");
    const pid_t pid = test::StartMbtool(args, home_.path());
    // Has to stop the test before the kill below: StartMbtool returns -1 on failure, and kill(-1,
    // SIGTERM) would signal every process the user is allowed to signal.
    ASSERT_GT(pid, 0);
    // The SNMP lines come while it runs; without SNMP scans, a second is enough to see none.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(c.alarmLine ? 20 : 1);
    // Reads the capture file while mbtool is still writing it, every 50 ms, and leaves as soon as
    // an SNMP alarm shows. The 20 seconds are an upper limit; a case that expects no alarm uses
    // its full second.
    while (test::MbtoolOutputSoFar(home_.path()).find("\"alarm\":\"Snmp: ") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The signal comes before FinishMbtool, which would otherwise wait on a monitor that is still
    // running. Exit code 0 is expected below, so mbtool must end in its own way: killed by the
    // signal it would give 128 + 15 = 143.
    kill(pid, SIGTERM);
    const MbtoolResult r = test::FinishMbtool(pid, home_.path());
    if (r.exitCode == 4) GTEST_SKIP() << "no ICMP socket here";
    ASSERT_EQ(r.exitCode, 0) << r.err;
    bool nodeLine = false, alarmLine = false;
    for (const json& line : Json(r)) {
      if (line.contains("values")) {
        nodeLine = true;
        // A node line has three value places; the single monitor fills the first and the other two
        // stay empty.
        EXPECT_EQ(line["values"], json({"80", "", ""}));
        EXPECT_EQ(line["alarms"].size(), 1u);
      }
      // Lines with a "slot" are other alarms and are not counted. A node line has "alarms", a
      // different key, so it does not match here either.
      if (line.contains("alarm") && !line.contains("slot")) {
        alarmLine = true;
        EXPECT_EQ(line["id"], 300);
        EXPECT_EQ(line["addr"], "127.0.0.1");
        EXPECT_NE(line["alarm"].get<std::string>().find("监测目标: eighty 值: 80 = 告警阀值: 80"), std::string::npos);
      }
    }
    // Compared after all lines are read, so an unwanted line fails the case just as a missing one
    // does.
    EXPECT_EQ(nodeLine, c.nodeLine) << r.out;
    EXPECT_EQ(alarmLine, c.alarmLine) << r.out;
  }
}

}  // namespace
}  // namespace corvane
