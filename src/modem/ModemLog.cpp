/*
 * Formats modem log lines and sends each to stderr, a log file and a message box, as the
 * configuration and the call ask. One mutex guards the configuration and box hook, another the
 * file, and ModemLog never holds both. The file is opened and closed for every line, so it can be
 * renamed between two lines.
 */
#include "modem/ModemLog.h"

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "foundation/GbkCodec.h"
#include "foundation/Log.h"
#include "foundation/PrivateFiles.h"
#include "foundation/TextUtil.h"

namespace corvane::gannet {
namespace {

// Never destroyed: the library's modem may still log while the process
// runs its exit-time destructors.
std::mutex& ConfigMutex() {
  static auto* m = new std::mutex;
  return *m;
}
std::mutex& FileMutex() {
  static auto* m = new std::mutex;
  return *m;
}
ModemLogConfig& Config() {
  static auto* config = new ModemLogConfig;
  return *config;
}
ModemBoxHook& BoxHook() {
  static auto* hook = new ModemBoxHook;
  return *hook;
}

std::string LocalDate() { return LocalTimeText("%Y%m%d"); }

// Appends `bytes`; moves the file aside once it passes `maxSize` (a file of
// the same day already aside stays, and this one keeps growing).
void AppendToFile(const std::string& path, const std::string& bytes, long long maxSize) {
  std::lock_guard lock(FileMutex());
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, kPrivateFileMode);
  // A file that cannot be opened loses the line silently; logging never fails its caller.
  if (fd < 0) return;
  ssize_t written = ::write(fd, bytes.data(), bytes.size());
  (void)written;
  // The size is taken after the write, so the line that crosses the limit still goes into the old
  // file.
  off_t length = ::lseek(fd, 0, SEEK_END);
  ::close(fd);
  if (length > maxSize) {
    // For SMS.log the name becomes SMS.log_, the local date and .LOG. Once the rename succeeds,
    // the next line creates a new file through O_CREAT.
    std::string aside = path + "_" + LocalDate() + ".LOG";
    ::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE);
  }
}

}  // namespace

void SetModemLogConfig(const ModemLogConfig& config) {
  std::lock_guard lock(ConfigMutex());
  Config() = config;
}

ModemLogConfig GetModemLogConfig() {
  std::lock_guard lock(ConfigMutex());
  return Config();
}

void SetModemBoxHook(ModemBoxHook hook) {
  std::lock_guard lock(ConfigMutex());
  BoxHook() = std::move(hook);
}

std::string ComposeModemLogLine(const std::string& stamp, const std::string& text, int debug, int number) {
  std::string line = "Corvane_SMS: " + stamp + " | " + text;
  // With debug on, number 42 ends the line in " #42"; otherwise a single blank stands there.
  if (debug && number > 0) return line + " #" + std::to_string(number) + "\n";
  return line + " \n";
}

void ModemLog(bool showBox, int number, const char* format, ...) {
  ModemLogConfig config;
  ModemBoxHook hook;
  {
    // Copies are taken under the lock and used after its release, so a hook may itself log or
    // change the configuration without deadlock.
    std::lock_guard lock(ConfigMutex());
    config = Config();
    if (showBox) hook = BoxHook();
  }
  // Returns before formatting when nothing would receive the line.
  if (!config.debug && !config.recordSms && !showBox) return;

  char buf[4096];
  va_list args;
  va_start(args, format);
  // Longer text is cut to 4095 bytes, possibly inside a multi-byte character, which is why the
  // result goes through CutUtf8.
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  std::string text(CutUtf8(buf, sizeof buf - 1));

  std::string line = ComposeModemLogLine(LogTimeStamp(), text, config.debug, number);
  if (config.debug) std::fputs(line.c_str(), stderr);
  // The file gets GBK, while stderr gets the line in UTF-8.
  if (config.recordSms)
    AppendToFile(config.logFolder + "SMS.log", Utf8ToGbk(line) + "\r\n", config.logFileMaxSize);
  // The box shows the bare text, without prefix, time stamp or number, and does not depend on the
  // debug and recording switches. With no hook installed the text goes to stderr.
  if (showBox) {
    if (hook)
      hook(text);
    else
      std::fprintf(stderr, "提示: %s\n", text.c_str());
  }
}

}  // namespace corvane::gannet
