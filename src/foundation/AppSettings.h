// AppSettings: Meshboard's process-wide settings, one typed field per
// Config.ini key (named as the key), the derived values and the run-time
// fields that many parts share. Kestrel, Gannet and Histora read their own
// sections through ProfileFile directly.
//
// Ownership: each program's main() creates one AppSettings on its UI thread
// before any worker starts, passes it by reference to whoever needs it, and
// saves it explicitly at orderly shutdown (after the event loop, after an
// mbtool command); nothing saves from a destructor. Everyone that holds the
// reference must be gone before main() destroys it.
//
// Threads: only the UI thread calls LoadSettings/SaveSettings or changes
// fields; worker threads read the int and text fields without a lock (they
// never change them while workers run); LoadSettings and SaveSettings write
// only the fields whose value changes. The rights mask is atomic because the
// log facility reads it from every thread.
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "foundation/ProfileFile.h"

namespace corvane {

class AppSettings {
 public:
  // Uses the program folder `folder` (absolute, with trailing '/'; the
  // current directory is never changed): loads Config.ini, the icon list
  // ("icon.dat") and the OID list ("Snmp.oid"), applies the log
  // configuration, sets the creator thread and rights mask 63. Fixing the
  // log's UI thread and opening the result database are the program's part.
  explicit AppSettings(std::string folder);
  AppSettings(const AppSettings&) = delete;
  AppSettings& operator=(const AppSettings&) = delete;

  // Also applies the log configuration. An integer outside its range is
  // clamped (one Warning line per key); a Config.ini that exists but cannot
  // be read leaves the defaults and sets LoadFailure().
  void LoadSettings();
  // The W keys, in the save order, in one atomic write; text fields are cut
  // to what a load would read back (1023 bytes, InfoPic 255) first. Also
  // applies the log configuration. False when nothing could be written; a
  // Config.ini that could not be read at the last load is never written.
  bool SaveSettings();
  // Writes only the W keys whose value differs from what the last load or
  // save held; nothing at all when none does. For programs that must not
  // rewrite a file they did not change (mbtool). False on a failed write.
  bool SaveChangedSettings();
  // Meshboard's save at exit: the keys this run changed, written over what
  // the file holds now, so edits made to Config.ini while the program ran
  // survive. A missing Config.ini gets every key (the first start).
  bool SaveAtExit();
  // The W keys whose value differs from the last load or save.
  std::vector<ProfileWrite> ChangedKeys() const;
  // Empty when Config.ini was read (or is missing); else the reason it
  // could not be read (UTF-8), e.g. "Is a directory".
  const std::string& LoadFailure() const { return loadFailure_; }
  // The message to show the user for a LoadFailure(), empty when none.
  std::string LoadFailureMessage() const;
  // What SaveSettings writes, in its order (values UTF-8).
  std::vector<ProfileWrite> SavedKeys() const;
  // The R keys with their loaded values: IssueVersion, DSN, DBQ, PWD, MainHandle.
  std::vector<ProfileWrite> ReadOnlyKeys() const;
  // The log folder to write to: LogPath resolved against the program folder.
  std::string LogFolder() const;
  void ApplyLogConfig() const;  // Debug, LogLevel, LogFileMaxSize, LogFolder()

  // '\' read as '/', a trailing '/' added, empty -> "Log/".
  static std::string NormaliseLogPath(std::string_view logPath);
  // "%s %s.%d %s" of "Corvane", "V5.2", IssueVersion, "".
  static std::string ComposeTitleText(int issueVersion);

  // The Config.ini path of this program folder.
  std::string ConfigPath() const { return programFolder + "Config.ini"; }

  // [Meshboard]
  int IsShowTop = 1;
  int IsHotKey = 1;  // the system-wide Alt+S / Alt+H grabs
  int IsHidePingLine = 0;
  std::string HelpFile = "guide/index.html";  // the user guide installed beside the programs
  int IconNum = 36;
  std::string InfoPic = "bg.jpg";
  std::string Kestrel = "Kestrel.dll";
  int IsNotifyInterface = 1;
  std::string TelnetExeFile = "telnet.exe";
  int TelnetPort = 23;
  int MstscPort = 3389;
  // The outside tools of the node commands, as words (no shell): the
  // terminal runs "telnet ADDRESS PORT" or "ping ADDRESS"; ADDRESS and PORT
  // in RdpCommand are replaced.
  std::string TerminalCommand = "x-terminal-emulator -e";
  std::string RdpCommand = "xfreerdp /v:ADDRESS:PORT";
  int PingTimeSpan = 300;
  std::string IPDataFile = "IP.Dat";
  int IsCreateNetOutNode = 0;
  int IssueVersion = 0;  // R
  // [Log]
  int LogLevel = 3;
  int Debug = 0;
  int LogFileMaxSize = 10240000;
  std::string LogPath;  // normalised: ends in '/', "Log/" when empty
  // [DB] (all R)
  std::string DSN = "Default";
  std::string DBQ;
  std::string PWD;
  // [Options_Route]
  int MaxHops = 20;
  int MaxHopsHistory = 1024;
  int SpanAutoScan = 60;
  int IsAutoScan = 0;
  // [Options_Ping]
  int SpanAutoPing = 10;
  int PingPackets = 5;
  int PingOkPackets = 3;
  int NetOutTimes = 5;
  int IsAutoPing = 0;
  int RTTFlag = 300;
  int LostRateFlag = 20;
  int PingBytes = 32;
  int PingTTL = 228;
  int PingTimeOut = 1000;
  int CheckConcurrency = 1;  // addresses a network check has in flight at once
  int TcpConnectTimeout = 2;
  // [Options_Snmp]
  int SpanAutoSnmp = 20;
  int IsAutoSnmp = 0;
  int SnmpPort = 161;  // the agents' UDP port for the SNMP scan and the SNMP page
  // [Options_System]
  int MaxAreaWidth = 2600;
  int MaxAreaHeight = 1600;
  int IsSaveBeforeQuit = 1;
  int IsOpenLastFile = 1;
  int IsShowGrid = 1;
  int IsShowPingLine = 1;
  int IconX = 32;
  int IconY = 32;
  // [Options_Alert]
  int IsAlert = 0;
  int IsAlertPingSlow = 0;
  int IsAlertPingLost = 0;
  int IsAlertPingNetOut = 0;
  int IsAlertPingRecover = 0;
  int IsAlertSnmp = 0;
  std::string MidFileForNetOut = "网络中断.mp3";
  std::string MidFileForLostRate = "网络丢包率过大.mp3";
  std::string MidFileForRtt = "网络响应较慢.mp3";
  std::string MidFileForNetRecover = "网络恢复.mp3";
  std::string MidFileForSnmpOut = "Snmp监测异常.mp3";
  int AlertType = 8;
  int PlayTimes = 0;
  // [Options_Record]
  int IsRecordPing = 0;
  int IsRecordSnmp = 0;
  // [Login]
  int IsSavePwd = 1;
  int IsAutoLogin = 0;
  std::string Users;
  // [History]
  std::string Oids;
  std::string LastMbdFile;
  // [Main] (R; written by the main frame itself)
  int MainHandle = 0;

  // Derived and run-time fields.
  std::string programFolder;    // with trailing '/'
  std::string programFileName;  // the running executable's file name
  std::string titleText;        // "Corvane V5.2.<IssueVersion> "
  std::atomic<int> rightsMask{63};
  std::string userName;
  std::string password;
  std::string loginStateText;
  int nextNodeId = 255;
  std::thread::id creatorThread;
  std::vector<std::string> oidList;   // "name:oid" lines as read (UTF-8)
  std::vector<std::string> iconList;  // icon names (UTF-8)

 private:
  std::string loadFailure_;
  std::vector<ProfileWrite> stored_;  // SavedKeys() as of the last load or save
};

// The range an integer key is clamped to at load.
struct IntKeyRange {
  const char* section;
  const char* key;
  int low;
  int high;
};
// Every integer key with its range, in the save order (switches, which only
// ask "non-zero?", take any value).
std::vector<IntKeyRange> IntKeyRanges();

}  // namespace corvane
