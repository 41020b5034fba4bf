#include "foundation/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace corvane {

int OpenRegularFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st {};
  int error = 0;
  if (fstat(fd, &st) != 0)
    error = errno;
  else if (S_ISDIR(st.st_mode))
    error = EISDIR;
  else if (!S_ISREG(st.st_mode))
    error = kNotRegularFile;
  else if (int flags = fcntl(fd, F_GETFL); flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    error = errno;
  if (error != 0) {
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

bool ReadRegularFile(const std::string& path, std::string& bytes, size_t maxBytes, mode_t* mode) {
  bytes.clear();
  int fd = OpenRegularFile(path);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0;
  if (ok && mode) *mode = st.st_mode & 07777;
  char buf[65536];
  while (ok) {
    ssize_t r = ::read(fd, buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      ok = r == 0;
      break;
    }
    if (bytes.size() + static_cast<size_t>(r) > maxBytes) {
      errno = EFBIG;
      ok = false;
      break;
    }
    bytes.append(buf, static_cast<size_t>(r));
  }
  int saved = errno;
  ::close(fd);
  errno = saved;
  if (!ok) bytes.clear();
  return ok;
}

std::string RegularFileErrorText(int error) {
  if (error == kNotRegularFile) return "不是普通文件(FIFO、设备或套接字)";
  if (error == EISDIR) return "是目录，不是文件";
  if (error == EFBIG) return "文件太大";
  return std::strerror(error);
}

}  // namespace corvane
