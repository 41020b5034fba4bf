// The log facility: one line per call with level word, time stamp and the
// caller's source line; optional status-bar echo and message box through
// hooks the UI installs; debugger output (standard error) and "Trace.log"
// when `Debug` is on.
//
// Threads: every thread logs. `SetLogConfig`, `SetUiThread` and the hook
// setters are called by the UI thread (or at start-up) and are guarded by the
// facility's own mutex; the file append (open, write, length, move) holds a
// second mutex so that lines of two threads never interleave. Hooks are
// called outside both locks. All texts are UTF-8 in memory; the file is GBK.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace corvane {

enum LogLevel : int { kLogTrace = 0, kLogInfo = 1, kLogWarning = 2, kLogError = 3, kLogSystem = 4 };

struct LogConfig {
  int debug = 0;                        // [Log] Debug
  int logLevel = 3;                     // [Log] LogLevel
  long long logFileMaxSize = 10240000;  // [Log] LogFileMaxSize
  std::string logFolder;                // normalised folder, absolute or relative to the cwd
  std::string fileName = "Trace.log";
  std::string prefix = "cvn";  // the three letters that open every line
};

void SetLogConfig(const LogConfig& config);
LogConfig GetLogConfig();

// The thread whose calls may echo to the status bar (the UI thread).
void SetUiThread(std::thread::id id);

// Hooks: the echo gets the text already cut to 256 characters (or "无权限");
// the message box gets the text and the level, and shows it as
// LogBoxStyleFor(level) says. Empty functions uninstall.
using StatusEchoHook = std::function<void(const std::string& text)>;
using MessageBoxHook = std::function<void(const std::string& text, int level)>;
void SetStatusEchoHook(StatusEchoHook hook);
void SetMessageBoxHook(MessageBoxHook hook);
// The withheld-rights mask of the logged-in user (bit 32 hides the echo).
void SetRightsMaskSource(std::function<int()> source);

// The look of a log call's message box: always the caption "提示", with the
// icon of the level (information for Trace and Log, exclamation for
// Warning, stop for Error and System; information outside 0..4).
enum class LogBoxIcon { kInformation, kExclamation, kStop };
struct LogBoxStyle {
  std::string_view caption;
  LogBoxIcon icon;
};
LogBoxStyle LogBoxStyleFor(int level);

// The line for a level: "cvn: Log: 20261218120000 | text  #42\n"; empty for
// a level outside 0..4.
std::string ComposeLogLine(int level, std::string_view stamp, std::string_view text, int line,
                           std::string_view prefix = "cvn");
// Current local time as "%Y%m%d%H%M%S".
std::string LogTimeStamp();

void WriteLog(std::string_view text, int level, bool echo, int line, bool box);

void LogTrace(bool echo, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
void LogInfo(bool echo, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
void LogWarning(bool echo, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
void LogError(bool echo, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Appends " 系统错误码：%d， 说明：%s " from `errno` when it is non-zero.
void LogSystem(bool echo, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
void LogAndShow(int level, bool echo, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

}  // namespace corvane

// Call-site macros: the echo flag first, the source line supplied.
#define MB_TRACE(echo, ...) ::corvane::LogTrace((echo), __LINE__, __VA_ARGS__)
#define MB_INFO(echo, ...) ::corvane::LogInfo((echo), __LINE__, __VA_ARGS__)
#define MB_WARNING(echo, ...) ::corvane::LogWarning((echo), __LINE__, __VA_ARGS__)
#define MB_ERROR(echo, ...) ::corvane::LogError((echo), __LINE__, __VA_ARGS__)
#define MB_SYSTEM(echo, ...) ::corvane::LogSystem((echo), __LINE__, __VA_ARGS__)
#define MB_SHOW(level, echo, ...) ::corvane::LogAndShow((level), (echo), __LINE__, __VA_ARGS__)
