#include "foundation/AppSettings.h"

#include <gtest/gtest.h>

#include "TestFiles.h"
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>

#include "foundation/GbkCodec.h"
#include "foundation/Log.h"
#include "foundation/ProfileFile.h"
#include "foundation/ProgramFolder.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::ReadAll;
using test::WriteAll;

using Keys = std::vector<std::tuple<std::string, std::string, std::string>>;

// Turns the writes into tuples, which compare as whole lists including their order and print in a
// failure message.
Keys AsTuples(const std::vector<ProfileWrite>& writes) {
  Keys keys;
  for (const ProfileWrite& w : writes) keys.emplace_back(w.section, w.key, w.value);
  return keys;
}

// Every written key with its default, in the save order.
const Keys kDefaultsInSaveOrder = {
    {"Meshboard", "IsShowTop", "1"},
    {"Meshboard", "IsHidePingLine", "0"},
    {"Meshboard", "IsHotKey", "1"},
    {"Meshboard", "HelpFile", "guide/index.html"},
    {"Meshboard", "InfoPic", "bg.jpg"},
    {"Meshboard", "Kestrel", "Kestrel.dll"},
    {"Meshboard", "IsNotifyInterface", "1"},
    {"Meshboard", "IPDataFile", "IP.Dat"},
    {"Meshboard", "TelnetExeFile", "telnet.exe"},
    {"Meshboard", "TelnetPort", "23"},
    {"Meshboard", "MstscPort", "3389"},
    {"Meshboard", "TerminalCommand", "x-terminal-emulator -e"},
    {"Meshboard", "RdpCommand", "xfreerdp /v:ADDRESS:PORT"},
    {"Meshboard", "IsCreateNetOutNode", "0"},
    {"Meshboard", "PingTimeSpan", "300"},
    {"Meshboard", "IconNum", "36"},
    {"Log", "LogFileMaxSize", "10240000"},
    {"Log", "LogLevel", "3"},
    {"Log", "Debug", "0"},
    {"Log", "LogPath", "Log/"},
    {"Options_Route", "MaxHops", "20"},
    {"Options_Route", "MaxHopsHistory", "1024"},
    {"Options_Route", "SpanAutoScan", "60"},
    {"Options_Route", "IsAutoScan", "0"},
    {"Options_Ping", "IsAutoPing", "0"},
    {"Options_Ping", "SpanAutoPing", "10"},
    {"Options_Ping", "NetOutTimes", "5"},
    {"Options_Ping", "PingPackets", "5"},
    {"Options_Ping", "PingOkPackets", "3"},
    {"Options_Ping", "RTTFlag", "300"},
    {"Options_Ping", "LostRateFlag", "20"},
    {"Options_Ping", "PingBytes", "32"},
    {"Options_Ping", "PingTTL", "228"},
    {"Options_Ping", "PingTimeOut", "1000"},
    {"Options_Ping", "TcpConnectTimeout", "2"},
    {"Options_Ping", "CheckConcurrency", "1"},
    {"Options_Snmp", "SpanAutoSnmp", "20"},
    {"Options_Snmp", "IsAutoSnmp", "0"},
    {"Options_Snmp", "SnmpPort", "161"},
    {"Options_System", "MaxAreaWidth", "2600"},
    {"Options_System", "MaxAreaHeight", "1600"},
    {"Options_System", "IsSaveBeforeQuit", "1"},
    {"Options_System", "IsOpenLastFile", "1"},
    {"Options_System", "IsShowGrid", "1"},
    {"Options_System", "IsShowPingLine", "1"},
    {"Options_System", "IconX", "32"},
    {"Options_System", "IconY", "32"},
    {"Options_Alert", "IsAlert", "0"},
    {"Options_Alert", "IsAlertPingSlow", "0"},
    {"Options_Alert", "IsAlertPingLost", "0"},
    {"Options_Alert", "IsAlertPingNetOut", "0"},
    {"Options_Alert", "IsAlertPingRecover", "0"},
    {"Options_Alert", "IsAlertSnmp", "0"},
    {"Options_Alert", "MidFileForNetOut", "网络中断.mp3"},
    {"Options_Alert", "MidFileForLostRate", "网络丢包率过大.mp3"},
    {"Options_Alert", "MidFileForRtt", "网络响应较慢.mp3"},
    {"Options_Alert", "MidFileForNetRecover", "网络恢复.mp3"},
    {"Options_Alert", "MidFileForSnmpOut", "Snmp监测异常.mp3"},
    {"Options_Alert", "AlertType", "8"},
    {"Options_Alert", "PlayTimes", "0"},
    {"Options_Record", "IsRecordPing", "0"},
    {"Options_Record", "IsRecordSnmp", "0"},
    {"Login", "IsSavePwd", "1"},
    {"Login", "IsAutoLogin", "0"},
    {"Login", "Users", ""},
    {"History", "Oids", ""},
    {"History", "LastMbdFile", ""},
};

// Provides an empty program folder per test and puts back the process-wide state a test may alter:
// current directory, log configuration, echo hook and rights source.
class AppSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedCwd_ = fs::current_path();
    savedLog_ = GetLogConfig();
    // Process id and test name together keep parallel runs out of each other's folder. remove_all
    // then clears what an earlier process with the same id may have left.
    folder_ = fs::temp_directory_path() / ("corvane-settings-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    // Resolves symbolic links in the temporary path, so that it can be compared with
    // fs::current_path(). The folder has to exist by now, hence after the creation.
    folder_ = fs::canonical(folder_);
  }
  void TearDown() override {
    // Leaves the test folder before it is deleted, since one test makes a subfolder of it the
    // current directory.
    fs::current_path(savedCwd_);
    SetLogConfig(savedLog_);
    // A hook set by a test captures that test's local variables by reference, so it must be gone
    // once the test has ended.
    SetStatusEchoHook({});
    SetRightsMaskSource({});
    fs::remove_all(folder_);
  }
  // With the closing slash, so that relative names can simply be appended.
  std::string Folder() const { return folder_.string() + "/"; }
  fs::path Config() const { return folder_ / "Config.ini"; }
  // Loads the settings anew from the folder. Opening a second time after a save shows what really
  // reached the disk.
  std::unique_ptr<AppSettings> Open() { return std::make_unique<AppSettings>(Folder()); }

  fs::path savedCwd_;
  LogConfig savedLog_;
  fs::path folder_;
};

// Follows one object from a missing file to the first save: loading fills in the defaults without
// creating the file, destroying the object leaves the disk alone, and SaveSettings then writes the
// complete list.
TEST_F(AppSettingsTest, NoKeysGiveTheDefaultsAndTheFirstSaveWritesThem) {
  auto s = Open();
  EXPECT_EQ(AsTuples(s->SavedKeys()), kDefaultsInSaveOrder);
  // These keys are loaded but are not part of a save, which is why they are held in a list of
  // their own.
  EXPECT_EQ(AsTuples(s->ReadOnlyKeys()), (Keys{{"Meshboard", "IssueVersion", "0"},
                                               {"DB", "DSN", "Default"},
                                               {"DB", "DBQ", ""},
                                               {"DB", "PWD", ""},
                                               {"Main", "MainHandle", "0"}}));
  EXPECT_EQ(s->titleText, "Corvane V5.2.0 ");
  EXPECT_EQ(s->programFolder, Folder());
  EXPECT_EQ(fs::current_path(), savedCwd_);  // never changed
  EXPECT_EQ(s->rightsMask.load(), 63);
  EXPECT_EQ(s->nextNodeId, 255);
  EXPECT_EQ(s->creatorThread, std::this_thread::get_id());
  EXPECT_EQ(GetLogConfig().logFolder, Folder() + "Log/");
  EXPECT_FALSE(fs::exists(Config()));
  s.reset();
  EXPECT_FALSE(fs::exists(Config()));  // destruction never saves
  Open()->SaveSettings();

  std::string expected, section;
  // Rebuilds the file text from the table. A section heading is written when the name changes, so
  // the table has to keep the keys of a section together.
  for (const auto& [sec, key, value] : kDefaultsInSaveOrder) {
    if (sec != section) expected += "[" + (section = sec) + "]\r\n";
    expected += key + "=" + value + "\r\n";
  }
  // Compares bytes, so encoding, line ends and key order all count.
  EXPECT_EQ(ReadAll(Config()), Utf8ToGbk(expected));
}

// Sections and comments without a single key must behave like a missing file.
TEST_F(AppSettingsTest, KeylessFileGivesTheDefaults) {
  WriteAll(Config(), "; nothing set yet\r\n[Meshboard]\r\n\r\n[Options_Ping]\r\n");
  auto s = Open();
  EXPECT_EQ(AsTuples(s->SavedKeys()), kDefaultsInSaveOrder);
}

TEST_F(AppSettingsTest, LogPathRules) {
  // `stored` is the text in the file, `normalised` what the member holds and a save writes, and
  // `folder` the place where the log really goes. Backslashes become slashes and a closing slash
  // is added. A path with a drive letter keeps it in the member, but the folder comes from its
  // last part: D:/Corvane/日志/ logs to 日志/ in the program folder, and D:/ alone falls back to Log/.
  struct Case {
    std::string stored;
    std::string normalised;
    std::string folder;  // relative to the program folder unless absolute
  } cases[] = {
      {"", "Log/", "Log/"},
      {"Logs", "Logs/", "Logs/"},
      {"Logs\\", "Logs/", "Logs/"},
      {"Logs/", "Logs/", "Logs/"},
      {"sub\\dir", "sub/dir/", "sub/dir/"},
      {"/var/log/corvane", "/var/log/corvane/", "/var/log/corvane/"},
      {"D:\\Corvane\\日志", "D:/Corvane/日志/", "日志/"},
      {"D:\\", "D:/", "Log/"},
  };
  for (const Case& c : cases) {
    WriteAll(Config(), Utf8ToGbk("[Log]\r\nLogPath=" + c.stored + "\r\n"));
    auto s = Open();
    EXPECT_EQ(s->LogPath, c.normalised) << c.stored;
    // A folder starting with a slash is absolute and is taken as it stands; the others lie under
    // the program folder.
    std::string folder = c.folder.front() == '/' ? c.folder : Folder() + c.folder;
    EXPECT_EQ(s->LogFolder(), folder) << c.stored;
    // Loading must also hand the folder to the log, not just keep it in the member.
    EXPECT_EQ(GetLogConfig().logFolder, folder) << c.stored;
    s->SaveSettings();
    EXPECT_EQ(ReadProfileString(Config().string(), "Log", "LogPath", "?"), c.normalised) << c.stored;
  }
}

TEST_F(AppSettingsTest, IconNumRoundTripsThroughMeshboard) {
  auto s = Open();
  s->IconNum = 48;
  s->SaveSettings();
  EXPECT_EQ(ReadProfileInt(Config().string(), "Meshboard", "IconNum", 0), 48);
  s.reset();
  // A new object, so the value comes from the file and not from memory.
  EXPECT_EQ(Open()->IconNum, 48);
}

// Loads a file with Windows paths and GBK text, alters both kinds of keys and saves. Changes to
// read-only members must not reach the file, while a change to an ordinary key must.
TEST_F(AppSettingsTest, WindowsFileLoadsAndReadOnlyKeysSurviveASave) {
  const std::string original = ReadAll(CORVANE_TEST_DATA "/foundation/Config-windows.ini");
  WriteAll(Config(), original);
  auto s = Open();
  EXPECT_EQ(s->IsShowTop, 0);
  // Backslashes stay in ordinary text keys; LogPath below is the one that is converted.
  EXPECT_EQ(s->HelpFile, "帮助\\Corvane使用手册.doc");
  EXPECT_EQ(s->IconNum, 40);
  EXPECT_EQ(s->IssueVersion, 12);
  // The last number of the title is IssueVersion, 12 here and 0 by default.
  EXPECT_EQ(s->titleText, "Corvane V5.2.12 ");
  EXPECT_EQ(s->Debug, 1);
  EXPECT_EQ(s->LogLevel, 0);
  EXPECT_EQ(s->LogPath, "D:/Corvane/日志/");
  EXPECT_EQ(s->DSN, "Default");
  EXPECT_EQ(s->DBQ, "D:\\Corvane\\Corvane.mdb");
  EXPECT_EQ(s->PWD, "default");
  EXPECT_EQ(s->MidFileForNetOut, "声音\\中断.mp3");
  EXPECT_EQ(s->AlertType, 12);
  EXPECT_EQ(s->MainHandle, 656);
  EXPECT_EQ(s->PingTTL, 228);  // not in the file

  // Members of read-only keys can be assigned, but the blocks checked below still expect the
  // loaded values in the file.
  s->IssueVersion = 99;
  s->DSN = "changed";
  s->DBQ = "changed";
  s->PWD = "changed";
  s->MainHandle = 1;
  // An ordinary key, changed to prove that the save did write something.
  s->AlertType = 4;
  s->SaveSettings();
  std::string saved = ReadAll(Config());
  // The read-only keys, the other programs' sections and the comments are
  // still there byte for byte.
  for (const char* block :
       {"; Corvane settings written on a Windows installation\r\n[Meshboard]\r\n", "IssueVersion=12\r\n",
        "[DB]\r\nDSN=Default\r\nDBQ=D:\\Corvane\\Corvane.mdb\r\nPWD=default\r\n",
        "[Main]\r\nMainHandle=656\r\n"})
    EXPECT_NE(saved.find(block), std::string::npos) << block;
  // Cuts out the text from [Notify] up to [Main], a section that is not among the keys of the
  // settings and so has to come through unchanged.
  std::string notify = original.substr(original.find("[Notify]"));
  notify = notify.substr(0, notify.find("[Main]"));
  EXPECT_NE(saved.find(notify), std::string::npos);
  ProfileFile p = ProfileFile::Parse(saved);
  EXPECT_EQ(p.GetInt("Options_Alert", "AlertType", 0), 4);
  EXPECT_EQ(p.GetString("Options_Alert", "MidFileForNetOut", ""), "声音\\中断.mp3");
  EXPECT_EQ(p.GetString("Meshboard", "HelpFile", ""), "帮助\\Corvane使用手册.doc");
}

// The limits count GBK bytes, not characters, and apply on loading as well as on saving. A cut
// must not split a double-byte character.
TEST_F(AppSettingsTest, TextFieldsAreCutTo1023AndInfoPicTo255) {
  std::string wide;
  for (int i = 0; i < 600; ++i) wide += "网";  // 1200 GBK bytes
  WriteAll(Config(), Utf8ToGbk("[Meshboard]\r\nHelpFile=" + std::string(2000, 'h') + "\r\nInfoPic=" +
                               std::string(300, 'p') + "\r\n[Login]\r\nUsers=" + wide + "\r\n"));
  auto s = Open();
  EXPECT_EQ(s->HelpFile, std::string(1023, 'h'));
  EXPECT_EQ(s->InfoPic, std::string(255, 'p'));
  // 511 characters of two bytes make 1022; one more would need 1024.
  EXPECT_EQ(Utf8ToGbk(s->Users).size(), 1022u);  // 1023 would split a character

  s->Kestrel = std::string(3000, 'k');
  s->InfoPic = std::string(400, 'q');
  // The single-byte "a" shifts the boundary: 1 + 511 * 2 is exactly 1023, so the full limit is
  // used.
  s->LastMbdFile = "a" + wide;
  s->SaveSettings();
  // SaveSettings shortens the members themselves, so memory and file agree afterwards.
  EXPECT_EQ(s->Kestrel, std::string(1023, 'k'));
  EXPECT_EQ(s->InfoPic, std::string(255, 'q'));
  EXPECT_EQ(Utf8ToGbk(s->LastMbdFile).size(), 1023u);
  ProfileFile p = ProfileFile::Load(Config().string());
  // The large size keeps the read itself from cutting the text, so an overlong value in the file
  // would show up.
  EXPECT_EQ(p.GetString("Meshboard", "Kestrel", "", 100000), s->Kestrel);
  EXPECT_EQ(p.GetString("Meshboard", "InfoPic", "", 100000), s->InfoPic);
  EXPECT_EQ(p.GetString("History", "LastMbdFile", "", 100000), s->LastMbdFile);
}

// Entries that are too short, "x" and "a:1.2" here, are left out of the lists. The icon names are
// converted from GBK.
TEST_F(AppSettingsTest, LoadsTheIconAndOidListsOfItsFolder) {
  WriteAll(folder_ / "icon.dat", "Router\r\nx\r\n" + Utf8ToGbk("交换机") + "\r\n");
  WriteAll(folder_ / "Snmp.oid", "sysDescr:1.3.6.1.2.1.1.1.0\r\na:1.2\r\n");
  auto s = Open();
  EXPECT_EQ(s->iconList, (std::vector<std::string>{"Router", "交换机"}));
  EXPECT_EQ(s->oidList, (std::vector<std::string>{"sysDescr:1.3.6.1.2.1.1.1.0"}));
}

// Creating the settings has no side effect on the log facility: the program
// fixes the log's UI thread and rights source itself.
TEST_F(AppSettingsTest, CreationLeavesTheLogsUiThreadAndRightsAlone) {
  std::vector<std::string> echoed;
  SetStatusEchoHook([&](const std::string& text) { echoed.push_back(text); });
  // Makes this thread the log's UI thread before the settings are created on another one. If
  // creation replaced it, the trace below would not be echoed.
  SetUiThread(std::this_thread::get_id());
  std::unique_ptr<AppSettings> s;
  // Joined at once, so `s` is complete and no longer touched by the other thread when the checks
  // start.
  std::thread([&] { s = Open(); }).join();
  EXPECT_NE(s->creatorThread, std::this_thread::get_id());
  MB_TRACE(true, "开始 网络检测");  // still this thread's, and the mask 63 of the settings is not asked
  EXPECT_EQ(echoed, (std::vector<std::string>{"开始 网络检测"}));
}

// Nothing depends on the current directory: a run started elsewhere reads
// and writes Config.ini and the log in the program folder.
TEST_F(AppSettingsTest, ARunFromAnotherDirectoryUsesTheProgramFolder) {
  // Debug=1 and LogLevel=0 let the Info line below reach the log file.
  WriteAll(Config(), "[Log]\r\nDebug=1\r\nLogLevel=0\r\n[Meshboard]\r\nIconNum=41\r\n");
  // Starts out empty and becomes the current directory. A file written by a relative name would
  // land here and fail the last check.
  const fs::path elsewhere = folder_ / "elsewhere";
  fs::create_directories(elsewhere);
  fs::current_path(elsewhere);
  auto s = Open();
  EXPECT_EQ(s->IconNum, 41);
  MB_INFO(false, "在程序目录记录");
  s->IconNum = 42;
  ASSERT_TRUE(s->SaveSettings());
  EXPECT_EQ(fs::current_path(), elsewhere);
  EXPECT_EQ(ReadProfileInt(Config().string(), "Meshboard", "IconNum", 0), 42);
  // The log file is GBK, so it is converted before the UTF-8 text is searched for.
  EXPECT_NE(GbkToUtf8(ReadAll(folder_ / "Log" / "Trace.log")).find("在程序目录记录"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

// The value an integer key holds in the settings.
int Held(const AppSettings& s, const IntKeyRange& r) {
  // Looks through the saved keys and then the read-only ones, because the ranges cover both.
  // Section and key must both match.
  for (const std::vector<ProfileWrite>& keys : {s.SavedKeys(), s.ReadOnlyKeys()})
    for (const ProfileWrite& w : keys)
      if (w.section == r.section && w.key == r.key) return std::stoi(w.value);
  // Fails the test but still returns a number, so the caller's loop goes on with the other keys.
  ADD_FAILURE() << "no key " << r.key;
  return 0;
}

// Counts the places where `part` occurs; two hits on one line count as two.
int CountLines(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Each integer key at its limits and beyond: kept inside, clamped outside
// with one Warning line naming the key, the value read and the value used.
TEST_F(AppSettingsTest, EveryIntegerKeyIsClampedToItsRange) {
  const std::vector<IntKeyRange> ranges = IntKeyRanges();
  ASSERT_EQ(ranges.size(), 53u);  // every integer key of the file
  const fs::path log = folder_ / "Log" / "Trace.log";
  for (const IntKeyRange& r : ranges) {
    const bool isSwitch = r.low == INT_MIN;
    struct Case {
      long long stored;
      int used;
    };
    std::vector<Case> cases = {{r.low, r.low}, {r.high, r.high}};
    if (!isSwitch) {
      cases.push_back({static_cast<long long>(r.low) - 1, r.low});
      cases.push_back({INT_MIN, r.low});
      if (r.high != INT_MAX) {
        cases.push_back({static_cast<long long>(r.high) + 1, r.high});
        cases.push_back({INT_MAX, r.high});
      }
    }
    for (const Case& c : cases) {
      // Debug and LogLevel on so that the Warning reaches the log file,
      // unless they are the key under test.
      std::map<std::string, std::string> logKeys = {{"Debug", "1"}, {"LogLevel", "0"}};
      std::string other;
      const std::string value = std::to_string(c.stored);
      if (std::string(r.section) == "Log")
        logKeys[r.key] = value;
      else
        other = "[" + std::string(r.section) + "]\r\n" + r.key + "=" + value + "\r\n";
      std::string file = "[Log]\r\n";
      for (const auto& [k, v] : logKeys) file += k + "=" + v + "\r\n";
      WriteAll(Config(), file + other);
      fs::remove(log);
      auto s = Open();
      const std::string what = std::string(r.key) + "=" + value;
      EXPECT_EQ(Held(*s, r), c.used) << what;
      const bool clamped = c.used != c.stored;
      const bool logged = s->Debug != 0 && s->LogLevel <= kLogWarning;
      const std::string lines = GbkToUtf8(ReadAll(log));
      const std::string warning = std::string("] ") + r.key + " 的值 " + value + " 超出范围";
      EXPECT_EQ(CountLines(lines, warning), clamped && logged ? 1 : 0) << what << "\n" << lines;
      if (clamped && logged) {
        EXPECT_NE(lines.find(", 使用 " + std::to_string(c.used)), std::string::npos) << what << "\n" << lines;
      }
      if (!clamped) {
        EXPECT_EQ(CountLines(lines, "超出范围"), 0) << what << "\n" << lines;
      }
    }
  }
}

TEST_F(AppSettingsTest, TheRangesOfTheOptionsDialogAndTheReportedFault) {
  struct Case {
    const char* key;
    int low;
    int high;
  } cases[] = {
      {"SpanAutoScan", 1, 65535},   {"SpanAutoPing", 1, 65535},   {"SpanAutoSnmp", 1, 65535},
      {"PingPackets", 1, 100},      {"NetOutTimes", 1, 500},      {"RTTFlag", 1, 10000},
      {"LostRateFlag", 0, 100},     {"MaxAreaWidth", 100, 10000}, {"MaxAreaHeight", 100, 10000},
      {"CheckConcurrency", 1, 256}, {"SnmpPort", 1, 65535},
  };
  const std::vector<IntKeyRange> ranges = IntKeyRanges();
  for (const Case& c : cases) {
    auto it = std::find_if(ranges.begin(), ranges.end(),
                           [&](const IntKeyRange& r) { return std::string(r.key) == c.key; });
    ASSERT_NE(it, ranges.end()) << c.key;
    EXPECT_EQ(it->low, c.low) << c.key;
    EXPECT_EQ(it->high, c.high) << c.key;
  }
  WriteAll(Config(), "[Options_System]\r\nMaxAreaWidth=2147483647\r\nMaxAreaHeight=99999999999\r\n");
  auto s = Open();
  EXPECT_EQ(s->MaxAreaWidth, 10000);
  EXPECT_EQ(s->MaxAreaHeight, 10000);  // 99999999999 reads as 1215752191 (modulo 2^32)
}

// A Config.ini that exists but cannot be read: defaults, the reason kept for
// the program to show, and the file is never written over.
TEST_F(AppSettingsTest, AnUnreadableConfigIsReportedAndNeverWritten) {
  // `make` puts an unreadable Config.ini in place and `reason` is the system error text expected
  // for it.
  struct Case {
    const char* name;
    std::function<void()> make;
    const char* reason;
  } cases[] = {
      {"directory", [&] { fs::create_directory(Config()); }, "Is a directory"},
      {"symlink loop",
       [&] {
         // Two links that point at each other, so following either one never ends at a file.
         fs::create_symlink(folder_ / "loop-b", Config());
         fs::create_symlink(Config(), folder_ / "loop-b");
       },
       "Too many levels of symbolic links"},
      {"over 64 MiB",
       [&] {
         // The content is valid and holds IconNum=40. The check against the defaults below
         // therefore shows that nothing was taken from the file, and that its size is the reason.
         WriteAll(Config(), "[Meshboard]\r\nIconNum=40\r\n");
         // One byte over 64 MiB, that is 67108865.
         fs::resize_file(Config(), (64u << 20) + 1);
       },
       "File too large"},
  };
  for (const Case& c : cases) {
    // remove_all also deals with the directory case, and it removes a link itself without
    // following it.
    fs::remove_all(Config());
    fs::remove(folder_ / "loop-b");
    c.make();
    // Looks at the entry itself and does not follow links, so it works for the loop as well.
    const auto before = fs::symlink_status(Config());
    // Stays 0 for the directory and the loop, where there is no file size to compare later.
    const std::uintmax_t size = fs::is_regular_file(before) ? fs::file_size(Config()) : 0;
    auto s = Open();
    EXPECT_EQ(s->LoadFailure(), c.reason) << c.name;
    EXPECT_NE(s->LoadFailureMessage().find(c.reason), std::string::npos) << c.name;
    EXPECT_NE(s->LoadFailureMessage().find(s->ConfigPath()), std::string::npos) << c.name;
    EXPECT_EQ(AsTuples(s->SavedKeys()), kDefaultsInSaveOrder) << c.name;
    // Gives SaveChangedSettings something to write; without a change it would succeed without
    // touching the file.
    s->IconNum = 50;
    EXPECT_FALSE(s->SaveSettings()) << c.name;
    EXPECT_FALSE(s->SaveChangedSettings()) << c.name;
    EXPECT_EQ(fs::symlink_status(Config()).type(), before.type()) << c.name;
    if (size != 0) {
      EXPECT_EQ(fs::file_size(Config()), size) << c.name;
    }
    EXPECT_FALSE(fs::exists(folder_ / "Config.ini.lock")) << c.name << ": not even locked for a write";
  }
  fs::remove_all(Config());
  fs::remove(folder_ / "loop-b");
  EXPECT_EQ(Open()->LoadFailure(), "") << "a missing file is no failure";
}

// What a tool writes: only the keys it changed, nothing when none.
TEST_F(AppSettingsTest, SaveChangedSettingsWritesOnlyWhatChanged) {
  const std::string original = "[Meshboard]\r\nIconNum=40\r\n; kept\r\n[Options_Ping]\r\nPingTTL=64\r\n";
  WriteAll(Config(), original);
  auto s = Open();
  // Succeeds with nothing to do, and the file must stay the same byte for byte.
  ASSERT_TRUE(s->SaveChangedSettings());
  EXPECT_EQ(ReadAll(Config()), original);
  EXPECT_TRUE(s->ChangedKeys().empty());
  s->LastMbdFile = "/maps/a.mbd";
  EXPECT_EQ(AsTuples(s->ChangedKeys()), (Keys{{"History", "LastMbdFile", "/maps/a.mbd"}}));
  ASSERT_TRUE(s->SaveChangedSettings());
  // The new section is added at the end, and the comment and the other keys stay where they were.
  EXPECT_EQ(ReadAll(Config()), original + "[History]\r\nLastMbdFile=/maps/a.mbd\r\n");
  // A successful save makes the current values the new basis for comparison.
  EXPECT_TRUE(s->ChangedKeys().empty());
  // With no changes left, the save reports success and does not create the file again.
  fs::remove(Config());
  EXPECT_TRUE(s->SaveChangedSettings());
  EXPECT_FALSE(fs::exists(Config())) << "nothing changed since the last save";
}

// Meshboard's exit save: a key edited in the file while the program ran stays;
// the keys this run changed win; the first start writes the whole file.
TEST_F(AppSettingsTest, SaveAtExitKeepsEditsMadeWhileRunning) {
  WriteAll(Config(), "[Meshboard]\r\nIconNum=40\r\n[Options_Ping]\r\nPingTTL=64\r\n");
  auto s = Open();
  s->LastMbdFile = "/maps/a.mbd";
  // Plays the part of a user editing the file: `s` still holds 64 for PingTTL. As this run did not
  // change that key, the 64 must not replace the 99.
  WriteAll(Config(), "[Meshboard]\r\nIconNum=40\r\n[Options_Ping]\r\nPingTTL=99\r\n");
  ASSERT_TRUE(s->SaveAtExit());
  EXPECT_EQ(ReadProfileString(Config(), "Options_Ping", "PingTTL", "", 64), "99") << "the hand edit";
  EXPECT_EQ(ReadProfileString(Config(), "History", "LastMbdFile", "", 1024), "/maps/a.mbd");

  // Without a file at start, SaveAtExit writes the complete list. PingTTL was not changed by this
  // run, so finding its default 228 in the file proves it; "-" would mean the key is missing.
  fs::remove(Config());
  auto fresh = Open();
  ASSERT_TRUE(fresh->SaveAtExit());
  EXPECT_EQ(ReadProfileString(Config(), "Options_Ping", "PingTTL", "-", 64), "228")
      << "a first start writes every key";
}

}  // namespace
}  // namespace corvane
