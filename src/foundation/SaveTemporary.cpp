#include "foundation/SaveTemporary.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace corvane {
namespace {

constexpr const char* kMarker = ".corvane-save-";

std::string FolderOf(const std::string& path) {
  std::filesystem::path p(path);
  return p.parent_path().empty() ? std::string(".") : p.parent_path().string();
}

std::string Prefix(const std::string& target) {
  return "." + std::filesystem::path(target).filename().string() + kMarker;
}

// The pid in "<prefix><pid>-XXXXXX", or 0 when the rest is not of that form.
pid_t WriterPid(std::string_view rest) {
  size_t dash = rest.find('-');
  if (dash == 0 || dash == std::string_view::npos || rest.size() - dash - 1 != 6) return 0;
  pid_t pid = 0;
  for (char c : rest.substr(0, dash)) {
    if (c < '0' || c > '9' || pid > 100000000) return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

bool Gone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};

}  // namespace

std::string SaveTemporaryTemplate(const std::string& target) {
  return FolderOf(target) + "/" + Prefix(target) + std::to_string(getpid()) + "-XXXXXX";
}

int RemoveStaleSaveTemporaries(const std::string& target) {
  const std::string folder = FolderOf(target), prefix = Prefix(target);
  std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
  if (!dir) return 0;
  int removed = 0;
  while (dirent* entry = readdir(dir.get())) {
    std::string_view name(entry->d_name);
    if (name.substr(0, prefix.size()) != prefix) continue;
    const pid_t pid = WriterPid(name.substr(prefix.size()));
    if (pid <= 0 || pid == getpid() || !Gone(pid)) continue;
    struct stat st {};
    if (fstatat(dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != geteuid()) continue;  // only our own files
    if (unlinkat(dirfd(dir.get()), entry->d_name, 0) == 0) ++removed;
  }
  return removed;
}

bool SyncFolderOf(const std::string& path) {
  int fd = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

}  // namespace corvane
