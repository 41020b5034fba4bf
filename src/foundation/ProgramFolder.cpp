#include "foundation/ProgramFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "foundation/Installation.h"
#include "foundation/PrivateFiles.h"
#include "foundation/ShippedFiles.h"

namespace corvane {
namespace fs = std::filesystem;
namespace {

std::string WithSlash(std::string folder) {
  if (folder.empty()) folder = ".";
  if (folder.back() != '/') folder += '/';
  return folder;
}

std::string& FixedFolder() {
  static std::string folder;
  return folder;
}

// Where the installation keeps the shipped data (icons, icon.dat, Snmp.oid ...):
// beside the programs, else the system's.
std::string DataFolderFor(const std::string& executableFolder) {
  std::string beside = InstalledDataFolderOf(executableFolder);
  if (!beside.empty()) return beside;
  std::error_code ec;
  return fs::is_directory("/usr/share/corvane", ec) ? std::string("/usr/share/corvane/") : std::string();
}

}  // namespace

bool CreateProgramFolder(const std::string& folder, const std::string& dataFolder) {
  std::error_code ec;
  fs::path path(folder);
  fs::create_directories(path.parent_path(), ec);
  if (mkdir(path.c_str(), kPrivateFolderMode) != 0) return false;
  AddShippedFiles(folder, dataFolder);
  return true;
}

std::string ExecutableFolder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return WithSlash(fs::current_path(ec).string());
  return WithSlash(exe.parent_path().string());
}

std::string ExecutableName() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.filename().string();
}

std::string ResolveProgramFolderFor(const std::string& corvaneHome, const std::string& executableFolder,
                                    const std::string& userHome) {
  if (!corvaneHome.empty()) {
    // Taken against the directory the program started in, once.
    std::error_code ec;
    fs::path p = fs::absolute(corvaneHome, ec);
    return WithSlash(ec ? corvaneHome : p.lexically_normal().string());
  }
  const std::string exe = WithSlash(executableFolder);
  std::error_code ec;
  // An installed program's folder (/usr/bin) is never the program folder,
  // even where it is writable (root) or someone left a Config.ini there.
  const bool installed = !InstalledDataFolderOf(exe).empty();
  if (!installed && (fs::exists(exe + "Config.ini", ec) || access(exe.c_str(), W_OK) == 0)) return exe;
  const fs::path user = fs::path(userHome.empty() ? "/tmp" : userHome) / ".local/share/corvane";
  const std::string data = DataFolderFor(exe);
  if (!fs::exists(user, ec)) CreateProgramFolder(user.string(), data);
  else AddShippedFiles(user.string(), data);  // what a newer package added
  return WithSlash(user.string());
}

std::string ResolveProgramFolder() {
  const char* home = std::getenv("CORVANE_HOME");
  const char* userHome = std::getenv("HOME");
  return ResolveProgramFolderFor(home ? home : "", ExecutableFolder(), userHome ? userHome : "");
}

void SetProgramFolder(std::string folder) {
  std::error_code ec;
  fs::path p = fs::absolute(folder, ec);
  FixedFolder() = WithSlash(ec ? folder : p.lexically_normal().string());
}

const std::string& ProgramFolder() {
  if (FixedFolder().empty()) FixedFolder() = ResolveProgramFolder();
  return FixedFolder();
}

std::string InProgramFolder(std::string_view name) {
  if (!name.empty() && name.front() == '/') return std::string(name);
  return ProgramFolder() + std::string(name);
}

std::string ResolveStoredPath(std::string_view stored) {
  std::string path(stored);
  for (char& c : path)
    if (c == '\\') c = '/';
  bool windowsAbsolute = path.size() >= 3 && path[1] == ':' && path[2] == '/';
  if (!windowsAbsolute) return path.empty() || path.front() == '/' ? path : InProgramFolder(path);
  std::error_code ec;
  fs::path p(path.substr(2));
  fs::path local = fs::path(ProgramFolder()) / p.parent_path().filename() / p.filename();
  if (fs::exists(local, ec)) return local.string();
  return (fs::path(ProgramFolder()) / p.filename()).string();
}

std::string SafePathComponent(std::string_view name) {
  std::string out;
  for (char c : name) out += (c == '/' || c == '\\' || c == '\0') ? '_' : c;
  while (!out.empty() && out.front() == '-') out.front() = '_';
  if (out.empty() || out == "." || out == "..") out = "_";
  return out;
}

}  // namespace corvane
