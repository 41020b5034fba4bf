/*
 * Formats log lines and writes them to standard error and, if configured, to a file. LogLine and
 * LogLineWith format the text, ComposeMsgXLine adds level and number, and Emit chooses the
 * outputs. Each call works on a copy of the shared configuration, so its mutex is never held
 * during output.
 */
#include "notify/KestrelLog.h"

#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "foundation/GbkCodec.h"
#include "foundation/ProfileFile.h"

namespace corvane::kestrel {
namespace {

// Function-local statics are built on first use, so logging also works while other globals are
// being constructed.
std::mutex& ConfigMutex() {
  static std::mutex m;
  return m;
}
std::mutex& FileMutex() {
  static std::mutex m;
  return m;
}
MsgXConfig& Config() {
  static MsgXConfig config;
  return config;
}

const char* LevelName(int level) {
  switch (level) {
    case 1:
      return " Info";
    case 2:
      return " Warning";
    case 3:
      return " Error";
    default:
      return "";
  }
}

std::string Format(const char* format, va_list args) {
  char buffer[7000];
  std::vsnprintf(buffer, sizeof buffer, format, args);
  // vsnprintf cuts by bytes and can split a character at the end of a long text, so the result
  // goes through CutUtf8.
  return std::string(CutUtf8(buffer, sizeof buffer - 1));
}

void AppendToFile(const MsgXConfig& c, const std::string& line) {
  std::lock_guard lock(FileMutex());
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  struct stat st {};
  // The size is checked before the append, so the file can pass maxSize by its last line. After
  // the rename, fopen creates a new file.
  if (stat(c.filePath.c_str(), &st) == 0 && st.st_size > c.maxSize) {
    char aside[64];
    std::snprintf(aside, sizeof aside, "_%d%d%d%d%d%d.log", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    std::rename(c.filePath.c_str(), (c.filePath + aside).c_str());
  }
  std::FILE* f = std::fopen(c.filePath.c_str(), "ab");
  if (f == nullptr) return;  // an unwritable log is skipped
  std::fprintf(f, "%d-%d-%d %d:%d:%d |  ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
               tm.tm_min, tm.tm_sec);
  const std::string gbk = Utf8ToGbk(line);
  std::fwrite(gbk.data(), 1, gbk.size(), f);
  std::fclose(f);
}

void Emit(int level, const std::string& line) {
  const MsgXConfig c = GetMsgXConfig();
  if (!c.enabled) return;
  std::fputs(line.c_str(), stderr);
  // Standard error gets every level; only the file is filtered. With c.level 2, warnings (2) and
  // errors (3) are written and info (1) is not.
  if (c.write && level >= c.level) AppendToFile(c, line);
}

}  // namespace

void SetMsgXConfig(const MsgXConfig& config) {
  std::lock_guard lock(ConfigMutex());
  Config() = config;
}

MsgXConfig GetMsgXConfig() {
  std::lock_guard lock(ConfigMutex());
  return Config();
}

void SetUpMsgX(int debug, int write, int level, long long maxSize, const std::string& logFolder,
               const std::string& msgxIni) {
  MsgXConfig c = GetMsgXConfig();
  c.enabled = debug;
  c.write = write;
  c.level = level;
  c.maxSize = maxSize;
  const std::string path = logFolder + "Notify.log";
  if (path.size() > 1) c.filePath = path;
  SetMsgXConfig(c);
  // LogLine reads the stored configuration, so this must follow SetMsgXConfig; with `debug` 0 the
  // line is not shown.
  LogLine(1, __LINE__, "CMsgX Reading...");
  if (c.enabled == 1) {
    LogLine(1, __LINE__, "CMsgX Already Set.");
    return;
  }
  const ProfileFile ini = ProfileFile::Load(msgxIni);
  c.enabled = ini.GetInt("Log", "Debug", 0);
  c.write = ini.GetInt("Log", "Write", 0);
  c.level = ini.GetInt("Log", "Level", 0);
  c.maxSize = ini.GetInt("Log", "Size", 2048000);
  // The current path is the default, so an ini file without this entry keeps it.
  const std::string file = ini.GetString("Log", "file", c.filePath);
  if (file.size() > 1) c.filePath = file;
  SetMsgXConfig(c);
}

std::string ComposeMsgXLine(int level, const std::string& text, int number, const std::string& extra) {
  // Level 2, text "x", number 5 and extra "y" give "Corvane_Kestrel  Warning: x  #5 y"; the two
  // spaces come from the head and the level name.
  const std::string head = std::string("Corvane_Kestrel ") + LevelName(level);
  std::string line = head + ": " + text + "  #" + std::to_string(number);
  line += extra.empty() ? " \n" : " " + extra + "\n";
  return line;
}

void LogLine(int level, int number, const char* format, ...) {
  if (!GetMsgXConfig().enabled) return;
  va_list args;
  va_start(args, format);
  std::string text = Format(format, args);
  va_end(args);
  Emit(level, ComposeMsgXLine(level, text, number));
}

void LogLineWith(int level, int number, const std::string& extra, const char* format, ...) {
  if (!GetMsgXConfig().enabled) return;
  va_list args;
  va_start(args, format);
  std::string text = Format(format, args);
  va_end(args);
  // `extra` joins after formatting, so a percent sign in a path is not read as a conversion.
  Emit(level, ComposeMsgXLine(level, text, number, extra));
}

}  // namespace corvane::kestrel
