#include "foundation/RuntimeFolder.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace corvane {

std::string CheckPrivateFolder(const std::string& path, uid_t uid) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return "无法访问目录 " + path + ": " + std::strerror(errno);
  if (S_ISLNK(st.st_mode)) return "目录 " + path + " 是符号链接";
  if (!S_ISDIR(st.st_mode)) return path + " 不是目录";
  if (st.st_uid != uid) return "目录 " + path + " 属于其他用户 (uid " + std::to_string(st.st_uid) + ")";
  if ((st.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%03o", static_cast<unsigned>(st.st_mode & 0777));
    return "目录 " + path + " 对其他用户开放 (权限 " + mode + ")";
  }
  return {};
}

RuntimeFolder PrivateRuntimeFolder(const char* xdgRuntimeDir, const std::string& tempFolder, uid_t uid) {
  if (xdgRuntimeDir != nullptr && xdgRuntimeDir[0] == '/') {
    std::string path = xdgRuntimeDir;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (CheckPrivateFolder(path, uid).empty()) return {path, {}};
  }
  std::string base = tempFolder;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  const std::string path = base + "/corvane-" + std::to_string(uid);
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    return {{}, "无法创建目录 " + path + ": " + std::strerror(errno)};
  std::string error = CheckPrivateFolder(path, uid);
  if (!error.empty()) return {{}, error};
  return {path, {}};
}

RuntimeFolder PrivateRuntimeFolder() { return PrivateRuntimeFolder(std::getenv("XDG_RUNTIME_DIR"), "/tmp", getuid()); }

int OpenLockFile(const std::string& path) {
  return open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
}

long PeerUid(int socketFd) {
  struct ucred cred {};
  socklen_t length = sizeof cred;
  if (getsockopt(socketFd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof cred) return -1;
  return static_cast<long>(cred.uid);
}

}  // namespace corvane
