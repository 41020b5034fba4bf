// mbtool settings: the settings of a program folder as Meshboard loads them,
// one "Section.Key=value" a line: the saved keys in their save order, then
// the read-only keys. Config.ini is not written (the log facility works as
// the settings say, so with Debug on the load itself may log).
#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "foundation/AppSettings.h"
#include "tools/MbtoolCommand.h"
#include "foundation/ProgramFolder.h"

namespace corvane::mbtool {
namespace {

int RunSettings(Args& args);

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

int RunSettings(Args& args) {
  TakeFolderOption(args);
  if (!args.empty()) return UsageError(kSettings, "unexpected argument '" + args.front() + "'");
  struct stat st {};
  if (stat(ProgramFolder().c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    std::fprintf(stderr, "mbtool: no such folder: %s\n", ProgramFolder().c_str());
    return 1;
  }
  AppSettings settings(ProgramFolder());
  settings.saveAtDestruction = false;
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
