#include "foundation/StartProgram.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

#include "foundation/Installation.h"
#include "foundation/Log.h"
#include "foundation/ProgramFolder.h"

extern char** environ;

namespace corvane {
namespace {

// The file to run: absolute as given; relative first in the program folder;
// a bare name not found there is next looked for beside the running program
// of an installed suite (its programs stay together, on PATH or not), and
// last left to the PATH search of posix_spawnp.
std::string LocateProgram(const std::string& program, bool& searchPath) {
  searchPath = false;
  if (program.empty() || program.front() == '/') return program;
  std::error_code ec;
  std::string local = InProgramFolder(program);
  if (std::filesystem::exists(local, ec)) return local;
  if (program.find('/') == std::string::npos) {
    std::string beside = InstalledProgramPathOf(program, ExecutableFolder());
    if (!beside.empty()) return beside;
    searchPath = true;
    return program;
  }
  return local;
}

}  // namespace

int StartProgram(const std::string& program, const std::vector<std::string>& args) {
  bool searchPath = false;
  std::string path = LocateProgram(program, searchPath);
  if (path.empty()) {
    MB_ERROR(true, "启动程序失败: 程序名为空");
    return -1;
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child starts in the program folder, whatever our cwd is now.
  std::string folder = ProgramFolder();
  int rc = posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = -1;
  if (rc == 0) {
    rc = searchPath ? posix_spawnp(&pid, path.c_str(), &actions, nullptr, argv.data(), environ)
                    : posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  }
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    MB_ERROR(true, "启动程序失败: %s (%s)", path.c_str(), std::strerror(rc));
    return -1;
  }
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return pid;
}

}  // namespace corvane
