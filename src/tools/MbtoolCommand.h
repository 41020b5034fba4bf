// mbtool's command table. Each command lives in its own cmd_*.cpp file and
// registers itself with a static MbtoolCommand object; main() dispatches on
// the first argument. Commands print results on standard output, errors on
// standard error, and return the process exit code.
//
// A command that uses the program folder's settings registers the second
// form: main() creates one AppSettings for the run (after "--folder"), says
// on standard error when Config.ini could not be read, and after the command
// writes the keys the command changed, nothing when it changed none.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace corvane {
class AppSettings;
}

namespace corvane::mbtool {

using Args = std::vector<std::string>;

struct MbtoolCommand {
  MbtoolCommand(const char* name, const char* usage, int (*run)(Args& args));
  MbtoolCommand(const char* name, const char* usage, int (*run)(Args& args, AppSettings& settings));
  const char* name;
  const char* usage;  // one or more lines shown by "mbtool help"
  int (*run)(Args& args) = nullptr;
  int (*runWithSettings)(Args& args, AppSettings& settings) = nullptr;
};

// Removes "--name VALUE" (or "--name=VALUE") from `args` and returns VALUE.
std::optional<std::string> TakeOption(Args& args, const std::string& name);
// Removes a "--name" switch; true when it was there.
bool TakeSwitch(Args& args, const std::string& name);
// Applies "--folder DIR" when present: the program folder of this run.
// Without it the program folder is found the usual way. main() applies it
// before a command of the settings form.
void TakeFolderOption(Args& args);
// The settings a run of a map or engine command works with: no login (the
// map's log texts are the command's error messages, nothing hides them),
// and the log's status-bar echo on standard error.
void PrepareToolSettings(AppSettings& settings);
// Prints "mbtool: <message>" and the command's usage; returns exit code 2.
int UsageError(const MbtoolCommand& command, const std::string& message);

// Exit status of a command that sends echoes when no ICMP socket can be
// opened: nothing was checked, no address is reported down.
inline constexpr int kNoIcmpSocket = 4;
// True when an ICMP socket can be opened; otherwise says on standard error
// what is missing and how to grant it, whatever [Log] Debug says.
bool IcmpSocketAvailable();

}  // namespace corvane::mbtool
