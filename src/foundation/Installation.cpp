/*
 * Works out from the running executable's folder whether the suite is installed, and where its
 * data, programs and plug-in libraries then lie. The folder look-ups share one helper that
 * resolves a path relative to the executable, and an empty string means "not there" throughout.
 * The library folder must also pass an ownership and mode check before the plug-in look-up may
 * fall back to it.
 */
#include "foundation/Installation.h"

#include <sys/stat.h>
#include <unistd.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "foundation/ProgramFolder.h"

namespace corvane {
namespace fs = std::filesystem;
namespace {

std::string Beside(const std::string& executableFolder, const char* relative) {
  std::error_code ec;
  // weakly_canonical accepts a path whose tail is missing, so the directory test below decides.
  // "/opt/x/bin" gives "/opt/x/share/corvane/".
  fs::path folder = fs::weakly_canonical(fs::path(executableFolder) / relative, ec);
  if (ec || !fs::is_directory(folder, ec)) return {};
  std::string text = folder.string();
  return text.back() == '/' ? text : text + '/';
}

// Owned by root or `user` and writable by nobody else; `allowSticky` admits
// root's shared temporary folders above (others can add to them but not
// replace what is ours).
bool OnlyTrustedCanChange(const fs::path& path, uid_t user, bool allowSticky) {
  struct stat st {};
  // lstat sees a link itself, not its target, so a single linked entry makes the whole library
  // folder refused.
  if (lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return false;
  if (st.st_uid != 0 && st.st_uid != user) return false;
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0) return true;
  return allowSticky && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) && st.st_uid == 0;
}

}  // namespace

std::string InstalledDataFolderOf(const std::string& executableFolder) {
  return Beside(executableFolder, "../share/corvane");
}

std::string InstalledProgramPathOf(const std::string& program, const std::string& executableFolder) {
  // Only a bare name passes; a '/' could lead out of the executable's folder.
  if (program.empty() || program.find('/') != std::string::npos) return {};
  if (InstalledDataFolderOf(executableFolder).empty()) return {};
  std::string path = executableFolder;
  if (path.back() != '/') path += '/';
  path += program;
  std::error_code ec;
  return fs::is_regular_file(path, ec) && access(path.c_str(), X_OK) == 0 ? path : std::string();
}

std::string InstalledLibraryFolderOf(const std::string& executableFolder, uid_t user) {
  const std::string folder = Beside(executableFolder, "../lib/corvane");
  if (folder.empty()) return {};
  // parent_path only drops the trailing '/', so the loop below starts at the real parent.
  const fs::path path = fs::path(folder).parent_path();  // canonical: no links, no ".."
  if (!OnlyTrustedCanChange(path, user, false)) return {};
  for (fs::path above = path.parent_path(); above != above.root_path(); above = above.parent_path())
    if (!OnlyTrustedCanChange(above, user, true)) return {};
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(path, ec))
    if (!OnlyTrustedCanChange(entry.path(), user, false)) return {};
  // A folder that cannot be opened skips the loop; `ec` alone tells it from an empty one.
  return ec ? std::string() : folder;
}

std::string PluginLibraryPath(const std::string& file, const std::string& folder) {
  return PluginLibraryPathIn(file, folder, InstalledLibraryFolderOf(ExecutableFolder(), geteuid()));
}

std::string PluginLibraryPathIn(const std::string& file, const std::string& folder,
                                const std::string& installed) {
  // "./" keeps a slash in the result, since dlopen searches the library path for a bare name.
  std::string dir = folder.empty() ? std::string("./") : folder;
  if (dir.back() != '/') dir += '/';
  std::error_code ec;
  if (fs::exists(dir + file, ec)) return dir + file;
  if (!installed.empty() && fs::is_regular_file(installed + file, ec)) return installed + file;
  return dir + file;
}

}  // namespace corvane
