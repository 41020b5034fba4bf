/*
 * Keeps a process-wide, counted list of database files in use, so that other code can refuse to
 * open them as something else. Holding and releasing match entries by normalised path; the query
 * also compares device and inode, which catches links. One mutex guards the list, and each hold
 * needs its own release.
 */
#include "foundation/DatabaseFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <vector>

#include "foundation/Log.h"

namespace corvane {
namespace {

// The empty suffix stands for the database itself; the others are files SQLite keeps beside it.
constexpr const char* kCompanions[] = {"", "-wal", "-shm", "-journal"};

struct HeldFile {
  std::string path;  // as made absolute and normal when it was held
  int holds = 0;
};

std::mutex& HeldMutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<HeldFile>& Held() {
  static std::vector<HeldFile> held;
  return held;
}

// Absolute, with "." and ".." and links of the folders resolved as far as
// they exist; never opens the file itself.
std::string Normal(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  if (ec) return path;
  std::filesystem::path folder = std::filesystem::weakly_canonical(p.parent_path(), ec);
  if (ec) folder = p.parent_path().lexically_normal();
  // The last name is not resolved, so a link to a held file keeps its own name here; SameFile
  // recognises it.
  return (folder / p.filename()).string();
}

bool SameFile(const struct stat& a, const std::string& other) {
  struct stat b {};
  return stat(other.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

void HoldDatabaseFile(const std::string& path) {
  if (path.empty()) return;
  const std::string normal = Normal(path);
  std::lock_guard lock(HeldMutex());
  auto& held = Held();
  auto it = std::find_if(held.begin(), held.end(), [&](const HeldFile& f) { return f.path == normal; });
  if (it == held.end()) it = held.insert(held.end(), HeldFile{normal, 0});
  ++it->holds;
}

void ReleaseDatabaseFile(const std::string& path) {
  if (path.empty()) return;
  const std::string normal = Normal(path);
  std::lock_guard lock(HeldMutex());
  auto& held = Held();
  auto it = std::find_if(held.begin(), held.end(), [&](const HeldFile& f) { return f.path == normal; });
  // Two holds need two releases before the entry goes; releasing a path that is not held does
  // nothing.
  if (it != held.end() && --it->holds <= 0) held.erase(it);
}

bool IsHeldDatabaseFile(const std::string& path) {
  if (path.empty()) return false;
  const std::string normal = Normal(path);
  struct stat target {};
  // A missing target is compared by name only, so a "-wal" file not yet created is still
  // recognised.
  const bool exists = stat(path.c_str(), &target) == 0;
  std::lock_guard lock(HeldMutex());
  for (const HeldFile& f : Held()) {
    for (const char* suffix : kCompanions) {
      const std::string file = f.path + suffix;
      if (file == normal || (exists && SameFile(target, file))) return true;
    }
  }
  return false;
}

bool RefuseHeldDatabaseFile(const std::string& path) {
  if (!IsHeldDatabaseFile(path)) return false;
  MB_WARNING(false, "%s 是正在使用的结果数据库文件, 不作为其他文件打开", path.c_str());
  return true;
}

}  // namespace corvane
