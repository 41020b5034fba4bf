// Runs the built mbtool as a user does: a child process started with an
// argument vector (no shell), standard output and error captured in files,
// CORVANE_HOME pointing at the test's own program folder so that no run
// touches a shared one.
#pragma once

#include "TempFolder.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace corvane::test {

inline const std::string kMbtool = std::string(CORVANE_BIN_DIR) + "/mbtool";

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct MbtoolResult {
  int exitCode = -1;  // 128 + signal when killed by one, -1 when it did not start
  std::string out;
  std::string err;
};

// Starts mbtool with `args` and returns its process id (-1 when it did not
// start). `home` is the program folder of last resort (CORVANE_HOME) and
// where the captured output is kept; `cwd` is the child's working folder
// (the caller's own when empty); `stdoutTo` names a file that takes the
// standard output instead of the capture.
inline pid_t StartMbtool(const std::vector<std::string>& args, const std::string& home,
                         const std::string& cwd = "", const std::string& stdoutTo = "") {
  const std::string errFile = home + ".mbtool-err";
  const std::string outFile = stdoutTo.empty() ? home + ".mbtool-out" : stdoutTo;
  std::vector<std::string> argStore = args;
  std::vector<char*> argv{const_cast<char*>(kMbtool.c_str())};
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStore{"CORVANE_HOME=" + home};
  for (char** e = environ; *e; ++e)
    if (std::string_view(*e).rfind("CORVANE_HOME=", 0) != 0) envStore.push_back(*e);
  std::vector<char*> envp;
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, kMbtool.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

// What a started mbtool printed so far.
inline std::string MbtoolOutputSoFar(const std::string& home) { return ReadFile(home + ".mbtool-out"); }

// Waits for a started mbtool to end: its exit code and output (none when
// the standard output went to a file of the caller's).
inline MbtoolResult FinishMbtool(pid_t pid, const std::string& home) {
  MbtoolResult result;
  if (pid < 0) return result;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  const std::string outFile = home + ".mbtool-out", errFile = home + ".mbtool-err";
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = ReadFile(outFile);
  result.err = ReadFile(errFile);
  std::filesystem::remove(outFile);
  std::filesystem::remove(errFile);
  return result;
}

// Runs mbtool with `args` to its end (see StartMbtool).
inline MbtoolResult RunMbtool(const std::vector<std::string>& args, const std::string& home,
                              const std::string& cwd = "", const std::string& stdoutTo = "") {
  return FinishMbtool(StartMbtool(args, home, cwd, stdoutTo), home);
}

// Names in `folder` (not the captured-output files), sorted.
inline std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    std::string name = e.path().filename().string();
    if (name.rfind(".mbtool-", 0) != 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace corvane::test
