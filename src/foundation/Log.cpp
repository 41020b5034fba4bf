/*
 * Formats messages and hands each to up to four places: the status bar hook, the message box hook,
 * stderr and the log file. The printf-style functions build the text and pass it to WriteLog,
 * which copies the shared settings under one mutex, releases it, and then serves the four in that
 * order. Debug and the log level govern stderr and the file but not the two hooks. A second mutex
 * puts the file work of all threads in sequence.
 */
#include "foundation/Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "foundation/GbkCodec.h"
#include "foundation/PrivateFiles.h"
#include "foundation/Rights.h"
#include "foundation/TextUtil.h"

namespace corvane {
namespace {

constexpr size_t kFormatBuffer = 4096;
constexpr size_t kEchoChars = 256;

struct LogState {
  std::mutex mutex;  // guards every field below
  LogConfig config;
  std::thread::id uiThread;
  StatusEchoHook echo;
  MessageBoxHook box;
  std::function<int()> rights;
  // Separate from `mutex`, so slow file work does not hold up threads that just read or change
  // settings.
  std::mutex fileMutex;  // held across open, append, length check and move
};

LogState& State() {
  static LogState* state = new LogState;  // never destroyed: logging works during exit
  return *state;
}

std::string FormatV(const char* format, va_list args) {
  char buf[kFormatBuffer];
  int n = vsnprintf(buf, sizeof buf, format, args);
  // A format failure gives empty text, which WriteLog drops.
  if (n < 0) return {};
  // A cut result must not end inside a UTF-8 character.
  std::string_view text(buf, static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1);
  if (static_cast<size_t>(n) >= sizeof buf) text = CutUtf8(text, sizeof buf - 1);
  return std::string(text);
}

// First `count` characters (not bytes) of UTF-8 text.
std::string FirstChars(std::string_view text, size_t count) {
  size_t i = 0, chars = 0;
  while (i < text.size() && chars < count) {
    unsigned char ch = static_cast<unsigned char>(text[i]);
    // The lead byte alone gives the length: in "a界b" with count 2, i goes 0, 1, 4 and four bytes
    // are returned. A sequence broken off at the end can push i past the text, hence the clamp
    // below.
    size_t len = ch < 0x80 ? 1 : ch < 0xE0 ? 2 : ch < 0xF0 ? 3 : 4;
    i += len;
    ++chars;
  }
  return std::string(text.substr(0, i < text.size() ? i : text.size()));
}

// The suffix follows the whole name, extension included: mb.log becomes mb.log_YYYYMMDD.LOG.
std::string DatedName(const std::string& path) { return path + LocalTimeText("_%Y%m%d.LOG"); }

void AppendToFile(const LogConfig& config, const std::string& line) {
  std::string folder = config.logFolder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  std::string path = folder + config.fileName;
  std::string bytes = Utf8ToGbk(line);
  bytes += "\r\n";
  std::lock_guard<std::mutex> lock(State().fileMutex);
  // The result is not checked: an existing folder fails here without harm, and a folder that could
  // not be made shows up in open(). One level is created, not its parents.
  if (!folder.empty()) mkdir(folder.c_str(), kPrivateFolderMode);  // a missing folder is created once
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, kPrivateFileMode);
  // A log call from here would come back to fileMutex, which this thread already holds.
  if (fd < 0) return;  // skipped without a message
  size_t done = 0;
  // write() may take part of the bytes or be interrupted by a signal, so it goes on from `done`;
  // another error gives up the rest of the line.
  while (done < bytes.size()) {
    ssize_t w = write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    done += static_cast<size_t>(w);
  }
  struct stat st {};
  // Measured after the append, so a file passes the limit by its last line before it is moved; the
  // next call then creates a new one through O_CREAT.
  bool tooLarge = fstat(fd, &st) == 0 && st.st_size > config.logFileMaxSize;
  close(fd);
  if (tooLarge) {
    std::string dated = DatedName(path);
    // link + unlink refuses to replace an existing dated file (the same-day
    // second move fails and the file keeps growing, as rename would not).
    if (link(path.c_str(), dated.c_str()) == 0) unlink(path.c_str());
  }
}

}  // namespace

void SetLogConfig(const LogConfig& config) {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().config = config;
}

LogConfig GetLogConfig() {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().config;
}

void SetUiThread(std::thread::id id) {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().uiThread = id;
}

void SetStatusEchoHook(StatusEchoHook hook) {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().echo = std::move(hook);
}

void SetMessageBoxHook(MessageBoxHook hook) {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().box = std::move(hook);
}

void SetRightsMaskSource(std::function<int()> source) {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().rights = std::move(source);
}

std::string ComposeLogLine(int level, std::string_view stamp, std::string_view text, int line,
                           std::string_view prefix) {
  // Indexed by level, so the order must match the values of the kLog constants.
  static const char* const kWords[] = {"Trace", "Log", "Warning", "Error", "System"};
  // The empty result tells WriteLog to write nothing for an unknown level.
  if (level < 0 || level > 4) return {};
  std::string out;
  out.reserve(text.size() + 48);
  out.append(prefix).append(": ").append(kWords[level]).append(": ");
  out.append(stamp).append(" | ").append(text);
  out.append(level == kLogTrace ? " #" : "  #").append(std::to_string(line)).append("\n");
  return out;
}

LogBoxStyle LogBoxStyleFor(int level) {
  LogBoxIcon icon = LogBoxIcon::kInformation;
  if (level == kLogWarning) icon = LogBoxIcon::kExclamation;
  if (level == kLogError || level == kLogSystem) icon = LogBoxIcon::kStop;
  return {"提示", icon};
}

std::string LogTimeStamp() { return LocalTimeText("%Y%m%d%H%M%S"); }

void WriteLog(std::string_view text, int level, bool echo, int line, bool box) {
  if (text.empty()) return;
  LogConfig config;
  StatusEchoHook echoHook;
  MessageBoxHook boxHook;
  std::function<int()> rights;
  bool onUiThread;
  {
    // The hooks are copied here and called after the lock is gone. The mutex is not recursive, so
    // a hook that logs or sets a hook while it was held would block its own thread.
    std::lock_guard<std::mutex> lock(State().mutex);
    config = State().config;
    if (echo) echoHook = State().echo;
    if (box) boxHook = State().box;
    rights = State().rights;
    onUiThread = State().uiThread == std::this_thread::get_id();
  }
  // Text logged on another thread skips the status bar but still reaches the box, stderr and the
  // file.
  if (echoHook && onUiThread) {
    // An exception from the rights source or the echo ends here, so the message still goes on to
    // the other places. The notice goes straight to stderr, since WriteLog could run into the same
    // hook again.
    try {
      bool hidden = rights && IsWithheld(rights(), kDenyViewInfo);
      echoHook(hidden ? std::string(kNoRightEcho) : FirstChars(text, kEchoChars));
    } catch (...) {
      std::fputs("cvn: 写状态栏出现异常!", stderr);
    }
  }
  // Comes before the Debug check, so a message is shown even with logging off, and from whichever
  // thread logs it.
  if (boxHook) boxHook(std::string(text), level);
  if (config.debug == 0) return;
  std::string logLine = ComposeLogLine(level, LogTimeStamp(), text, line, config.prefix);
  if (!logLine.empty()) {
    std::fputs(logLine.c_str(), stderr);
    // With logLevel 2, Warning, Error and System reach the file, while Trace and Log stop at
    // stderr.
    if (level >= config.logLevel) AppendToFile(config, logLine);
  }
}

// A call that would neither be written (Debug off), nor echoed (no hook, or
// not the UI thread), nor shown is not even formatted: a check logs every
// attempt, and formatting costs as much as a loopback echo.
namespace {
// A quick forecast under the lock; WriteLog reads the settings again, so a change in between is
// still respected.
bool LogWanted(bool echo, bool box) {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().config.debug != 0 || (box && State().box) ||
         (echo && State().echo && State().uiThread == std::this_thread::get_id());
}
}  // namespace

// A macro because va_start must run in the variadic function itself. It relies on parameters named
// echo, line and format, and its early return leaves the caller before va_start, so no va_end is
// owed.
#define CORVANE_LOG_BODY(level)             \
  if (!LogWanted(echo, false)) return;      \
  va_list args;                             \
  va_start(args, format);                   \
  std::string text = FormatV(format, args); \
  va_end(args);                             \
  WriteLog(text, level, echo, line, false)

void LogTrace(bool echo, int line, const char* format, ...) { CORVANE_LOG_BODY(kLogTrace); }
void LogInfo(bool echo, int line, const char* format, ...) { CORVANE_LOG_BODY(kLogInfo); }
void LogWarning(bool echo, int line, const char* format, ...) { CORVANE_LOG_BODY(kLogWarning); }
void LogError(bool echo, int line, const char* format, ...) { CORVANE_LOG_BODY(kLogError); }

void LogSystem(bool echo, int line, const char* format, ...) {
  // Read before anything else, as locking and formatting may overwrite errno.
  int code = errno;
  if (!LogWanted(echo, false)) return;
  va_list args;
  va_start(args, format);
  std::string text = FormatV(format, args);
  va_end(args);
  if (code != 0) {
    char extra[512];
    std::snprintf(extra, sizeof extra, " 系统错误码：%d， 说明：%s ", code, std::strerror(code));
    text += extra;
  }
  WriteLog(text, kLogSystem, echo, line, false);
}

// Formats without asking LogWanted; WriteLog alone decides where the text goes.
void LogAndShow(int level, bool echo, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatV(format, args);
  va_end(args);
  WriteLog(text, level, echo, line, true);
}

}  // namespace corvane
