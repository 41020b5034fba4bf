// Gannet's own log, "SMS.log": one line per call, "Corvane_SMS: <time> |
// <text> ", with the call site when Debug is on; debugger output (standard
// error) when Debug is on; a message box for the calls that report to the
// user. The file is GBK; texts passed in are UTF-8.
//
// Threads: called from the client's thread and the worker. The
// configuration and the box hook are guarded by one mutex; the file append
// (open, write, length, move aside) holds a second one so that lines never
// interleave. The hook is called outside both locks.
#pragma once

#include <functional>
#include <string>

namespace corvane::gannet {

struct ModemLogConfig {
  int debug = 0;                        // [Log] Debug
  int recordSms = 0;                    // [Log] RecordSms
  long long logFileMaxSize = 20000000;  // [Log] LogFileMaxSize
  std::string logFolder;                // ends in '/'
};

void SetModemLogConfig(const ModemLogConfig& config);
ModemLogConfig GetModemLogConfig();

// Shows the formatted text to the user (caption "提示", information icon).
// Without a hook the text goes to standard error.
using ModemBoxHook = std::function<void(const std::string& text)>;
void SetModemBoxHook(ModemBoxHook hook);

// The line as written: "Corvane_SMS: %s | %s #%d\n" or "Corvane_SMS: %s | %s \n".
std::string ComposeModemLogLine(const std::string& stamp, const std::string& text, int debug, int number);

void ModemLog(bool showBox, int number, const char* format, ...) __attribute__((format(printf, 3, 4)));

}  // namespace corvane::gannet

#define MODEM_LOG(...) ::corvane::gannet::ModemLog(false, __LINE__, __VA_ARGS__)
#define MODEM_REPORT(...) ::corvane::gannet::ModemLog(true, __LINE__, __VA_ARGS__)
