#include "foundation/Installation.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "foundation/ProgramFolder.h"

namespace corvane {
namespace fs = std::filesystem;
namespace {

std::string Beside(const std::string& executableFolder, const char* relative) {
  std::error_code ec;
  fs::path folder = fs::weakly_canonical(fs::path(executableFolder) / relative, ec);
  if (ec || !fs::is_directory(folder, ec)) return {};
  std::string text = folder.string();
  return text.back() == '/' ? text : text + '/';
}

// Owned by `owner` and writable by nobody else; `sticky` allows the shared
// temporary folders above (others can add to them but not replace ours).
bool OnlyOwnerCanChange(const fs::path& path, uid_t owner, bool allowSticky) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return false;
  if (S_ISLNK(st.st_mode)) return false;
  const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  if (allowSticky && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) && st.st_uid == 0) return true;
  return st.st_uid == owner && !othersWrite;
}

}  // namespace

std::string InstalledDataFolderOf(const std::string& executableFolder) {
  return Beside(executableFolder, "../share/corvane");
}

std::string InstalledLibraryFolderOf(const std::string& executableFolder, uid_t owner) {
  const std::string folder = Beside(executableFolder, "../lib/corvane");
  if (folder.empty()) return {};
  const fs::path path = fs::path(folder).parent_path();  // canonical: no links, no ".."
  if (!OnlyOwnerCanChange(path, owner, false)) return {};
  for (fs::path above = path.parent_path(); above != above.root_path(); above = above.parent_path())
    if (!OnlyOwnerCanChange(above, owner, true) && !OnlyOwnerCanChange(above, 0, true)) return {};
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(path, ec))
    if (!OnlyOwnerCanChange(entry.path(), owner, false)) return {};
  return ec ? std::string() : folder;
}

std::string PluginLibraryPath(const std::string& file, const std::string& folder) {
  return PluginLibraryPathIn(file, folder, InstalledLibraryFolderOf(ExecutableFolder()));
}

std::string PluginLibraryPathIn(const std::string& file, const std::string& folder,
                                const std::string& installed) {
  std::string dir = folder.empty() ? std::string("./") : folder;
  if (dir.back() != '/') dir += '/';
  std::error_code ec;
  if (fs::exists(dir + file, ec)) return dir + file;
  if (!installed.empty() && fs::is_regular_file(installed + file, ec)) return installed + file;
  return dir + file;
}

}  // namespace corvane
