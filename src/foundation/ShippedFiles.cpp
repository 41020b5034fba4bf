#include "foundation/ShippedFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "foundation/PrivateFiles.h"
#include "foundation/SaveTemporary.h"

namespace corvane {
namespace fs = std::filesystem;
namespace {

bool Lacks(const fs::path& path) {
  std::error_code ec;
  return !fs::exists(fs::symlink_status(path, ec));  // a link the user put there counts as present
}

bool CopyAll(int from, int to) {
  char buffer[64 * 1024];
  for (;;) {
    ssize_t got = read(from, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    for (ssize_t done = 0; done < got;) {
      ssize_t put = write(to, buffer + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return false;
      done += put;
    }
  }
}

// Writes a temporary beside `target` and links it in under the target's name:
// the target appears complete or not at all, and never replaces a file.
bool CopyNew(const fs::path& source, const fs::path& target, mode_t mode) {
  RemoveStaleSaveTemporaries(target.string());
  std::string temporary = SaveTemporaryTemplate(target.string());
  const int from = open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (from < 0) return false;
  const int to = mkostemp(temporary.data(), O_CLOEXEC);
  if (to < 0) {
    close(from);
    return false;
  }
  bool ok = CopyAll(from, to) && fchmod(to, mode) == 0 && fsync(to) == 0;
  close(from);
  ok = close(to) == 0 && ok;
  ok = ok && (link(temporary.c_str(), target.c_str()) == 0 || errno == EEXIST);
  unlink(temporary.c_str());
  return ok;
}

}  // namespace

int AddShippedFiles(const std::string& folder, const std::string& dataFolder) {
  if (dataFolder.empty()) return 0;
  int failed = 0;
  std::error_code ec;
  const fs::path data(dataFolder), home(folder);
  for (auto it = fs::recursive_directory_iterator(data, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const fs::path relative = it->path().lexically_relative(data);
    const fs::path target = home / relative;
    std::error_code typeError;
    if (it->is_directory(typeError)) {
      if (Lacks(target) && mkdir(target.c_str(), 0755) != 0 && errno != EEXIST) {
        ++failed;
        it.disable_recursion_pending();
      }
      continue;
    }
    if (!it->is_regular_file(typeError) || !Lacks(target)) continue;
    struct stat st {};
    const mode_t mode = relative == "Config.ini" || stat(it->path().c_str(), &st) != 0
                            ? kPrivateFileMode
                            : (st.st_mode & 0755);
    if (!CopyNew(it->path(), target, mode)) ++failed;
  }
  return ec ? failed + 1 : failed;
}

}  // namespace corvane
