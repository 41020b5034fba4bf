#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "tools/MbtoolCommand.h"
#include "foundation/ProgramFolder.h"

namespace corvane::mbtool {
namespace {

std::map<std::string, const MbtoolCommand*>& Table() {
  static std::map<std::string, const MbtoolCommand*> table;
  return table;
}

void PrintHelp(FILE* out) {
  std::fputs("usage: mbtool COMMAND [ARGS...]\n", out);
  for (const auto& [name, command] : Table()) std::fprintf(out, "%s\n", command->usage);
}

}  // namespace

MbtoolCommand::MbtoolCommand(const char* n, const char* u, int (*r)(Args&)) : name(n), usage(u), run(r) {
  Table()[name] = this;
}

std::optional<std::string> TakeOption(Args& args, const std::string& name) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == name && i + 1 < args.size()) {
      std::string value = args[i + 1];
      args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
      return value;
    }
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

void TakeFolderOption(Args& args) {
  if (auto folder = TakeOption(args, "--folder")) SetProgramFolder(*folder);
}

int UsageError(const MbtoolCommand& command, const std::string& message) {
  std::fprintf(stderr, "mbtool: %s\nusage: %s\n", message.c_str(), command.usage);
  return 2;
}

}  // namespace corvane::mbtool

int main(int argc, char** argv) {
  using namespace corvane::mbtool;
  if (argc < 2 || std::strcmp(argv[1], "help") == 0 || std::strcmp(argv[1], "--help") == 0) {
    PrintHelp(argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  auto it = Table().find(argv[1]);
  if (it == Table().end()) {
    std::fprintf(stderr, "mbtool: unknown command '%s'\n", argv[1]);
    PrintHelp(stderr);
    return 2;
  }
  Args args(argv + 2, argv + argc);
  return it->second->run(args);
}
