#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "engine/IcmpPinger.h"
#include "foundation/AppSettings.h"
#include "foundation/Log.h"
#include "foundation/ProgramFolder.h"
#include "tools/MbtoolCommand.h"

namespace corvane::mbtool {
namespace {

// A static inside the function, because commands in other source files register during static
// initialisation, whose order across files is not fixed. The first call builds the map, whichever
// file it comes from.
std::map<std::string, const MbtoolCommand*>& Table() {
  static std::map<std::string, const MbtoolCommand*> table;
  return table;
}

void PrintHelp(FILE* out) {
  std::fputs("usage: mbtool COMMAND [ARGS...]\n", out);
  for (const auto& [name, command] : Table()) std::fprintf(out, "%s\n", command->usage);
}

// One command on the program folder's settings: created for this run, the
// changed keys written after it.
int RunWithSettings(const MbtoolCommand& command, Args& args) {
  // "--folder" fixed it already; else it is resolved now, once, for every
  // part of the run.
  const std::string folder = ProgramFolder();
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    std::fprintf(stderr, "mbtool: no such folder: %s\n", folder.c_str());
    return 1;
  }
  AppSettings settings(folder);
  if (!settings.LoadFailure().empty()) {
    std::fprintf(stderr,
                 "mbtool: %s cannot be read (%s): running on the default settings; it is not written\n",
                 settings.ConfigPath().c_str(), settings.LoadFailure().c_str());
  }
  const int code = command.runWithSettings(args, settings);
  // Takes off the echo that PrepareToolSettings may have set, so it does not outlast the command.
  SetStatusEchoHook({});
  if (!settings.SaveChangedSettings()) {
    std::fprintf(stderr, "mbtool: the changed settings could not be written to %s\n",
                 settings.ConfigPath().c_str());
    // A failed save turns success into 1 but keeps a command's own code, such as the 3 of a scan
    // with unwritten rows.
    return code == 0 ? 1 : code;
  }
  return code;
}

}  // namespace

// The table keeps the bare pointer, so a command object must live until the program ends, as one
// at namespace scope does. A second command of the same name would replace the first.
MbtoolCommand::MbtoolCommand(const char* n, const char* u, int (*r)(Args&)) : name(n), usage(u), run(r) {
  Table()[name] = this;
}

MbtoolCommand::MbtoolCommand(const char* n, const char* u, int (*r)(Args&, AppSettings&))
    : name(n), usage(u), runWithSettings(r) {
  Table()[name] = this;
}

void PrepareToolSettings(AppSettings& settings) {
  settings.rightsMask = 0;
  // Status texts go to standard error, which leaves standard output to the command's results.
  SetStatusEchoHook([](const std::string& text) { std::fprintf(stderr, "mbtool: %s\n", text.c_str()); });
}

// Accepts two forms: "--port 1161" loses both words, "--port=1161" one, and both return "1161".
// Just the first match is taken. A name that stands last has no value, so it stays in args and the
// result is nullopt.
std::optional<std::string> TakeOption(Args& args, const std::string& name) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == name && i + 1 < args.size()) {
      std::string value = args[i + 1];
      args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
      return value;
    }
    // Tests for a prefix; with the "=" in it, "--port" does not match a longer name such as
    // "--ports=1".
    if (args[i].rfind(name + "=", 0) == 0) {
      std::string value = args[i].substr(name.size() + 1);
      args.erase(args.begin() + static_cast<long>(i));
      return value;
    }
  }
  return std::nullopt;
}

bool TakeSwitch(Args& args, const std::string& name) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == name) {
      args.erase(args.begin() + static_cast<long>(i));
      return true;
    }
  }
  return false;
}

// Has to run before the first call of ProgramFolder, which fixes the folder for the run.
void TakeFolderOption(Args& args) {
  if (auto folder = TakeOption(args, "--folder")) SetProgramFolder(*folder);
}

int UsageError(const MbtoolCommand& command, const std::string& message) {
  std::fprintf(stderr, "mbtool: %s\nusage: %s\n", message.c_str(), command.usage);
  return 2;
}

// Tells the user how to get a socket when there is none. The group ID is printed twice because the
// kernel setting is a range: 1000 gives "1000 1000", which admits just that group.
bool IcmpSocketAvailable() {
  const std::string reason = IcmpUnavailableReason();
  if (reason.empty()) return true;
  std::fprintf(stderr,
               "mbtool: %s\n"
               "mbtool: no ICMP socket can be opened, so nothing was checked. Grant one of:\n"
               "  the raw socket:       setcap cap_net_raw+ep %s (or run as root)\n"
               "  the datagram socket:  sysctl -w net.ipv4.ping_group_range=\"%u %u\"\n",
               reason.c_str(), (ExecutableFolder() + ExecutableName()).c_str(),
               static_cast<unsigned>(getgid()), static_cast<unsigned>(getgid()));
  return false;
}

}  // namespace corvane::mbtool

int main(int argc, char** argv) {
  using namespace corvane::mbtool;
  if (argc < 2 || std::strcmp(argv[1], "help") == 0 || std::strcmp(argv[1], "--help") == 0) {
    PrintHelp(argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("mbtool %s\n", CORVANE_VERSION);
    return 0;
  }
  // A sub-command may register on its own as "group verb" ("db prune").
  int first = 2;
  auto it = Table().end();
  if (argc >= 3) it = Table().find(std::string(argv[1]) + " " + argv[2]);
  if (it != Table().end()) first = 3;
  else it = Table().find(argv[1]);
  if (it == Table().end()) {
    std::fprintf(stderr, "mbtool: unknown command '%s'\n", argv[1]);
    PrintHelp(stderr);
    return 2;
  }
  corvane::SetUiThread(std::this_thread::get_id());  // the log's status-bar echo is this thread's
  Args args(argv + first, argv + argc);
  if (std::find(args.begin(), args.end(), "--help") != args.end()) {
    std::printf("usage: %s\n", it->second->usage);
    // A group's help names the verbs that registered on their own too.
    const std::string group = it->first + " ";
    for (const auto& [name, command] : Table())
      if (name.rfind(group, 0) == 0) std::printf("%s\n", command->usage);
    return 0;
  }
  TakeFolderOption(args);
  if (it->second->runWithSettings) return RunWithSettings(*it->second, args);
  return it->second->run(args);
}
