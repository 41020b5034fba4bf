// Opening a file as another local user (nobody), for the tests of modes.
// Root is needed to switch users; the tests skip with a reason otherwise.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

extern char** environ;

namespace corvane::test {

inline const char* OtherUserSkipReason() {
  if (geteuid() != 0) return "needs root to run a reader as the user nobody (runuser)";
  return nullptr;
}

// Exit status of `runuser -u nobody -- cat PATH` (0: nobody could read it;
// -1 when runuser could not be started).
inline int ReadAsNobody(const std::string& path) {
  const char* argv[] = {"runuser", "-u", "nobody", "--", "cat", "--", path.c_str(), nullptr};
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int spawned = posix_spawnp(&pid, "runuser", &quiet, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&quiet);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace corvane::test
