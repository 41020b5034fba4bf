// CMsgX, Kestrel's own log: "Corvane_Kestrel[ Info| Warning| Error]: text  #N"
// to standard error (the debugger output) when enabled, and to the log
// file when `write` is set and the level reaches the configured one. The
// file is moved aside to "<path>_<stamp>.log" once it exceeds the maximum.
//
// Threads: every Kestrel thread logs. The configuration is guarded by one
// mutex; the file append (open, size, move aside, write) by a second, so
// that lines never interleave. Texts are UTF-8; the file is GBK.
#pragma once

#include <string>

namespace corvane::kestrel {

struct MsgXConfig {
  int enabled = 1;
  int write = 0;
  int level = 0;
  long long maxSize = 2048000;
  std::string filePath = "/tmp/MsgX.log";
};

inline constexpr const char* kMsgXIniPath = "/etc/corvane/MsgX.ini";

void SetMsgXConfig(const MsgXConfig& config);
MsgXConfig GetMsgXConfig();

// The set-up at library load: takes Kestrel's [Log] values (Debug, Write,
// LogLevel, LogFileMaxSize, <log folder>Notify.log); logs "CMsgX Reading...";
// when Debug is 0 the [Log] section of `msgxIni` decides instead.
void SetUpMsgX(int debug, int write, int level, long long maxSize, const std::string& logFolder,
               const std::string& msgxIni = kMsgXIniPath);

// "Corvane_Kestrel Info: text  #12 \n" (and the form with an extra text).
std::string ComposeMsgXLine(int level, const std::string& text, int number, const std::string& extra = {});

void LogLine(int level, int number, const char* format, ...) __attribute__((format(printf, 3, 4)));
// The form with a second text after the call-site number (library load,
// construction, "Path: ").
void LogLineWith(int level, int number, const std::string& extra, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

}  // namespace corvane::kestrel

#define KLOG(level, ...) ::corvane::kestrel::LogLine((level), __LINE__, __VA_ARGS__)
#define KLOG_INFO(...) ::corvane::kestrel::LogLine(1, __LINE__, __VA_ARGS__)
#define KLOG_WARNING(...) ::corvane::kestrel::LogLine(2, __LINE__, __VA_ARGS__)
#define KLOG_ERROR(...) ::corvane::kestrel::LogLine(3, __LINE__, __VA_ARGS__)
