// mbtool settings: the settings of a program folder as Meshboard loads them,
// one "Section.Key=value" a line: the saved keys in their save order, then
// the read-only keys. Config.ini is not written (the log facility works as
// the settings say, so with Debug on the load itself may log).
#include <strings.h>

#include <cstdio>
#include <string>

#include "foundation/AppSettings.h"
#include "tools/MbtoolCommand.h"

namespace corvane::mbtool {
namespace {

int RunSettings(Args& args, AppSettings& settings);

const MbtoolCommand kSettings(
    "settings",
    "settings [--folder DIR]            prints every Config.ini key of the program\n"
    "                                   folder as Section.Key=value, in save order,\n"
    "                                   then the read-only keys",
    RunSettings);

void Print(const ProfileWrite& key, const std::string& value) {
  std::string line = key.section + "." + key.key + "=" + value + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
}

int RunSettings(Args& args, AppSettings& settings) {
  if (!args.empty()) return UsageError(kSettings, "unexpected argument '" + args.front() + "'");
  for (const ProfileWrite& key : settings.SavedKeys()) Print(key, key.value);
  for (const ProfileWrite& key : settings.ReadOnlyKeys()) {
    // The database password is a secret: shown only as set or not. "default"
    // names the deployment setting and is no secret itself.
    bool secret = key.key == "PWD" && !key.value.empty() && strcasecmp(key.value.c_str(), "default") != 0;
    Print(key, secret ? "********" : key.value);
  }
  return 0;
}

}  // namespace
}  // namespace corvane::mbtool
