/*
 * Narrows the umask for a scope and warns once about files others can read.
 */
#include "foundation/PrivateFiles.h"

#include <sys/stat.h>

#include <set>

#include "foundation/Log.h"

namespace corvane {
namespace {

std::mutex& UmaskMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

// lock_ is declared before saved_, so the mutex is held before the umask changes.
PrivateUmask::PrivateUmask() : lock_(UmaskMutex()), saved_(umask(077)) {}

// The umask is restored before lock_ is destroyed and admits the next holder.
PrivateUmask::~PrivateUmask() { umask(saved_); }

bool WarnIfReadableByOthers(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || (st.st_mode & S_IROTH) == 0) return false;
  static std::mutex mutex;
  static std::set<std::string> warned;
  std::lock_guard<std::mutex> lock(mutex);
  if (warned.insert(path).second)
    MB_WARNING(false, "配置文件对其他用户可读(权限 %03o)，其中的密码可能泄露，请执行 chmod 600 %s",
               static_cast<unsigned>(st.st_mode & 0777), path.c_str());
  return true;
}

}  // namespace corvane
