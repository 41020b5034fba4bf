// mbtool settings: a program folder's settings as Meshboard loads them, one
// "Section.Key=value" a line in save order, then the read-only keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "MbtoolRun.h"

namespace corvane {
namespace {

using test::MbtoolResult;

// Runs the built mbtool's settings command on a temporary folder and checks the exit code,
// standard output and standard error it gives back. A test puts a Config.ini in the folder or
// leaves it out, calls Settings(), then splits the output into lines that Section and Key take
// apart. Some checks go by position: the first kSaved lines are the saved keys and the five after
// them the read-only ones, so the line count is asserted before a line is indexed. The GBK sample
// named here is copied into the folder by one test, so the run works on the copy.
const std::string kFixture = std::string(CORVANE_TEST_DATA) + "/tools/gbk-Config.ini";

// Walks the text one character at a time: the lead byte gives the length n, and the n - 1 bytes
// after it must look like 10xxxxxx. Empty text passes.
bool IsValidUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The top bits of the lead byte choose the length: 网 starts with 0xE7, and 0xE7 >> 4 is 14, so
    // n is 3. A byte that cannot start a character, such as a stray 0x81, gives 0.
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // The length check comes before the inner loop reads s[i + k], so a character cut off at the
    // end of the text is refused instead of read past.
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

std::string Section(const std::string& line) { return line.substr(0, line.find('.')); }
// Takes the text between the first dot and the first equals sign. In "Log.LogPath=Log/" these
// stand at 3 and 11, so 11 - 3 - 1 = 7 characters are kept: "LogPath". Dots inside the value do no
// harm, as the section's dot comes first.
std::string Key(const std::string& line) {
  const size_t dot = line.find('.');
  return line.substr(dot + 1, line.find('=') - dot - 1);
}

class MbtoolSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(test::kMbtool.c_str(), X_OK) != 0) GTEST_SKIP() << "mbtool is not built";
  }
  // The same folder serves as --folder and as CORVANE_HOME. The captured output is kept there too
  // while mbtool runs, and FinishMbtool removes it before the result is returned.
  MbtoolResult Settings() {
    return test::RunMbtool({"settings", "--folder", folder_.path()}, folder_.path());
  }
  test::TempFolder folder_;
};

// The keys Config.ini keeps; five read-only ones follow them.
constexpr size_t kSaved = 67;

TEST_F(MbtoolSettings, EmptyFolderPrintsTheDefaultsInSaveOrderThenTheReadOnlyKeys) {
  MbtoolResult r = Settings();
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::vector<std::string> lines = test::Lines(r.out);
  // The total is 67 + 5 = 72. This has to be an ASSERT: begin() + kSaved and lines[kSaved - 1]
  // further down would reach outside a shorter list.
  ASSERT_EQ(lines.size(), kSaved + 5) << r.out;

  // Sections in save order, each once; then the read-only keys.
  std::vector<std::string> sections;
  // A section is added when it differs from the one before it, so a section whose keys were split
  // into two runs would be listed twice and fail the comparison.
  for (size_t i = 0; i < kSaved; ++i)
    if (sections.empty() || sections.back() != Section(lines[i])) sections.push_back(Section(lines[i]));
  EXPECT_EQ(sections, (std::vector<std::string>{"Meshboard", "Log", "Options_Route", "Options_Ping",
                                                "Options_Snmp", "Options_System", "Options_Alert",
                                                "Options_Record", "Login", "History"}));
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Options_Snmp.SnmpPort=161"), lines.end());
  const std::vector<std::string> readOnly(lines.begin() + kSaved, lines.end());
  EXPECT_EQ(readOnly, (std::vector<std::string>{"Meshboard.IssueVersion=0", "DB.DSN=Default",
                                                "DB.DBQ=", "DB.PWD=", "Main.MainHandle=0"}));

  // Key order inside the sections whose order is not alphabetical or obvious.
  std::vector<std::string> meshboard, ping;
  // The loop stops at kSaved because the read-only Meshboard.IssueVersion would otherwise be
  // appended to the Meshboard keys.
  for (size_t i = 0; i < kSaved; ++i) {
    if (Section(lines[i]) == "Meshboard") meshboard.push_back(Key(lines[i]));
    if (Section(lines[i]) == "Options_Ping") ping.push_back(Key(lines[i]));
  }
  EXPECT_EQ(meshboard,
            (std::vector<std::string>{"IsShowTop", "IsHidePingLine", "IsHotKey", "HelpFile", "InfoPic", "Kestrel",
                                      "IsNotifyInterface", "IPDataFile", "TelnetExeFile", "TelnetPort",
                                      "MstscPort", "TerminalCommand", "RdpCommand", "IsCreateNetOutNode", "PingTimeSpan", "IconNum"}));
  EXPECT_EQ(ping,
            (std::vector<std::string>{"IsAutoPing", "SpanAutoPing", "NetOutTimes", "PingPackets",
                                      "PingOkPackets", "RTTFlag", "LostRateFlag", "PingBytes", "PingTTL",
                                      "PingTimeOut", "TcpConnectTimeout", "CheckConcurrency"}));

  EXPECT_EQ(lines.front(), "Meshboard.IsShowTop=1");
  for (const char* line : {"Meshboard.HelpFile=guide/index.html", "Options_Ping.CheckConcurrency=1",
                           "Meshboard.InfoPic=bg.jpg", "Log.LogFileMaxSize=10240000", "Log.LogPath=Log/",
                           "Options_Ping.PingTTL=228", "Options_System.MaxAreaWidth=2600",
                           "Options_Alert.MidFileForNetOut=网络中断.mp3", "Options_Alert.AlertType=8",
                           "Login.IsSavePwd=1", "History.LastMbdFile="})
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  EXPECT_EQ(lines[kSaved - 1], "History.LastMbdFile=");

  // Printing the settings writes nothing: no Config.ini appears.
  EXPECT_TRUE(test::FolderEntries(folder_.path()).empty());
}

TEST_F(MbtoolSettings, GbkConfigIniIsPrintedAsUtf8) {
  const std::string config = test::ReadFile(kFixture);
  // ReadFile gives an empty string for a file it cannot open, so a missing sample stops the test
  // here rather than as a run of puzzling mismatches below.
  ASSERT_FALSE(config.empty()) << kFixture;
  test::WriteFile(folder_.path() + "Config.ini", config);
  MbtoolResult r = Settings();
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> lines = test::Lines(r.out);
  // Keys set in the file replace the default values on their lines; they add no lines, so the
  // count is the same as for an empty folder.
  EXPECT_EQ(lines.size(), kSaved + 5) << r.out;
  EXPECT_TRUE(IsValidUtf8(r.out)) << r.out;
  for (const char* line :
       {"Meshboard.HelpFile=网络手册.doc", "Meshboard.IconNum=48", "Meshboard.IssueVersion=7",
        "Log.LogPath=日志/记录/", "Options_Alert.MidFileForNetOut=断线告警.mp3", "Login.Users=张三,李四",
        "History.LastMbdFile=/地图/主图.mbd", "DB.DSN=数据源", "DB.PWD=********", "Options_Ping.PingTTL=64",
        "Options_Alert.MidFileForRtt=网络响应较慢.mp3"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  // Bytes that are not GBK show as U+FFFD, never as raw bytes.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Meshboard.Kestrel=K\uFFFD\uFFFD.dll"), lines.end())
      << r.out;
  // The password is not shown anywhere.
  EXPECT_EQ(r.out.find("秘密口令"), std::string::npos);
  EXPECT_EQ(r.err.find("秘密口令"), std::string::npos);
  // The file is read, not rewritten.
  EXPECT_EQ(test::ReadFile(folder_.path() + "Config.ini"), config);
}

// A password is shown as it stands when it is empty or is the word "default" in upper or lower
// case; other text becomes eight asterisks. The whole value has to match, which is why "defaults"
// is masked.
TEST_F(MbtoolSettings, OnlyARealPasswordIsMasked) {
  struct Case {
    const char* ini;  // [DB] lines
    const char* shown;
  };
  const Case cases[] = {
      {"PWD=s3cret!\r\n", "DB.PWD=********"}, {"PWD=  spaced out  \r\n", "DB.PWD=********"},
      {"PWD=default\r\n", "DB.PWD=default"},  // names the deployment setting
      {"PWD=DeFault\r\n", "DB.PWD=DeFault"},  {"PWD=\r\n", "DB.PWD="},
      {"DSN=Default\r\n", "DB.PWD="},         {"PWD=defaults\r\n", "DB.PWD=********"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    test::WriteFile(folder_.path() + "Config.ini", std::string("[DB]\r\n") + c.ini);
    MbtoolResult r = Settings();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> lines = test::Lines(r.out);
    ASSERT_EQ(lines.size(), kSaved + 5);
    // The read-only keys run IssueVersion, DSN, DBQ, PWD, MainHandle, so the password is at offset
    // 3, line index 70.
    EXPECT_EQ(lines[kSaved + 3], c.shown);
    // The search for leaked text is made for masked cases only. An empty value would be "found" at
    // position 0 of the output, and "default" is meant to be visible.
    if (std::string(c.shown).find('*') != std::string::npos) {
      // Cuts "PWD=" (4 characters) from the front and the line end (2) from the back:
      // "PWD=s3cret!\r\n" has 13 characters, and the 13 - 6 = 7 from index 4 are "s3cret!".
      const std::string value = std::string(c.ini).substr(4, std::string(c.ini).size() - 6);
      EXPECT_EQ(r.out.find(value), std::string::npos) << r.out;
    }
  }
}

// Damaged lines are passed over; the keys around them still count and every
// value printed is one line of UTF-8.
TEST_F(MbtoolSettings, DamagedConfigIniPrintsWhatItCanRead) {
  // Mixes an overlong run of 1,048,576 letters, a section header without its closing bracket and a
  // line of stray bytes with good keys. The tail also changes from CRLF to a bare LF and ends
  // without a line break, so IsAutoScan is found only if the last line counts without one.
  const std::string damaged =
      std::string("[Meshboard]\r\nTelnetPort=2323\r\nHelpFile=a\0b.doc\r\n") +
      "IPDataFile=" + std::string(1 << 20, 'x') + "\r\n" + "[Options_Ping\r\nRTTFlag=77\r\n" +
      "\xff\xfe garbage \x81\r\n[Options_Route]\r\nMaxHops=9\r\nSpanAutoScan=5\nIsAutoScan=1";
  test::WriteFile(folder_.path() + "Config.ini", damaged);
  MbtoolResult r = Settings();
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> lines = test::Lines(r.out);
  ASSERT_EQ(lines.size(), kSaved + 5);
  EXPECT_TRUE(IsValidUtf8(r.out));
  EXPECT_EQ(r.out.find('\0'), std::string::npos);
  for (const char* line : {"Meshboard.TelnetPort=2323", "Options_Route.MaxHops=9",
                           "Options_Route.SpanAutoScan=5", "Options_Route.IsAutoScan=1"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  // The limit leaves room for the name in front of the text: "Meshboard.IPDataFile=" is 21
  // characters, and 21 + 1023 = 1044 stays below 1100.
  for (const auto& line : lines)
    EXPECT_LT(line.size(), 1100u) << line.substr(0, 60);  // a text keeps 1023 bytes
}

// With the log switched on, log lines go to standard error and the log
// folder; standard output stays the key list.
TEST_F(MbtoolSettings, LoggingDoesNotMixIntoTheKeyList) {
  test::WriteFile(folder_.path() + "Config.ini", "[Log]\r\nDebug=1\r\nLogLevel=0\r\n");
  MbtoolResult r = Settings();
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> lines = test::Lines(r.out);
  ASSERT_EQ(lines.size(), kSaved + 5) << r.out;
  // Together with the exact count above, this catches a log line that slipped into standard
  // output, whether added to the keys or in place of one.
  for (const auto& line : lines) EXPECT_NE(line.find('='), std::string::npos) << line;
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Log.Debug=1"), lines.end());
}

TEST_F(MbtoolSettings, AFolderThatIsNotThereIsAnError) {
  const std::string missing = folder_.path() + "no-such-folder";
  // The home folder stays the existing one, because the captured output has to be written
  // somewhere even though --folder names nothing.
  MbtoolResult r = test::RunMbtool({"settings", "--folder", missing}, folder_.path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  // The path was passed without a slash at its end; the message shows it with one.
  EXPECT_EQ(r.err, "mbtool: no such folder: " + missing + "/\n");
  EXPECT_FALSE(std::filesystem::exists(missing));

  // A plain file gets the same answer as a missing folder. This run also uses the --folder=DIR
  // spelling, where the others pass two arguments.
  test::WriteFile(folder_.path() + "plain-file", "x");
  MbtoolResult file =
      test::RunMbtool({"settings", "--folder=" + folder_.path() + "plain-file"}, folder_.path());
  EXPECT_EQ(file.exitCode, 1);
  EXPECT_EQ(file.out, "");
  EXPECT_EQ(file.err, "mbtool: no such folder: " + folder_.path() + "plain-file/\n");

  MbtoolResult extra = test::RunMbtool({"settings", "extra", "--folder", folder_.path()}, folder_.path());
  // Wrong usage ends with 2, while a folder that cannot be used ends with 1.
  EXPECT_EQ(extra.exitCode, 2);
  EXPECT_EQ(extra.out, "");
  // rfind with position 0 tests for a prefix, so the usage text may go on after this part.
  EXPECT_EQ(extra.err.rfind("mbtool: unexpected argument 'extra'\nusage: settings [--folder DIR]", 0), 0u)
      << extra.err;
}

// A Config.ini that cannot be read is said on standard error; the command
// runs on the defaults and never writes over the file.
TEST_F(MbtoolSettings, AnUnreadableConfigIsSaidAndLeftAlone) {
  const std::string config = folder_.path() + "Config.ini";
  // A folder under the file's name makes reading fail for whoever runs the test; permission bits
  // would not stop root.
  std::filesystem::create_directory(config);
  MbtoolResult r = Settings();
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err,
            "mbtool: " + config +
                " cannot be read (Is a directory): running on the default settings; it is not written\n");
  // 36 is the default, whereas the GBK sample sets 48, so this line shows that the command carried
  // on with the defaults.
  EXPECT_NE(r.out.find("Meshboard.IconNum=36\n"), std::string::npos) << r.out;
  EXPECT_TRUE(std::filesystem::is_directory(config));
  // The exact list also rules out a new file left beside Config.ini.
  EXPECT_EQ(test::FolderEntries(folder_.path()), std::vector<std::string>{"Config.ini"});
}

}  // namespace
}  // namespace corvane
