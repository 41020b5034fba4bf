// mbtool's command table. Each command lives in its own cmd_*.cpp file and
// registers itself with a static MbtoolCommand object; main() dispatches on
// the first argument. Commands print results on standard output, errors on
// standard error, and return the process exit code.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace corvane::mbtool {

using Args = std::vector<std::string>;

struct MbtoolCommand {
  MbtoolCommand(const char* name, const char* usage, int (*run)(Args& args));
  const char* name;
  const char* usage;  // one or more lines shown by "mbtool help"
  int (*run)(Args& args);
};

// Removes "--name VALUE" (or "--name=VALUE") from `args` and returns VALUE.
std::optional<std::string> TakeOption(Args& args, const std::string& name);
// Removes a "--name" switch; true when it was there.
bool TakeSwitch(Args& args, const std::string& name);
// Applies "--folder DIR" when present: the program folder of this run.
// Without it the program folder is found the usual way.
void TakeFolderOption(Args& args);
// Prints "mbtool: <message>" and the command's usage; returns exit code 2.
int UsageError(const MbtoolCommand& command, const std::string& message);

}  // namespace corvane::mbtool
