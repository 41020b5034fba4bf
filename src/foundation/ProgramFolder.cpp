#include "foundation/ProgramFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "foundation/PrivateFiles.h"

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

// Where `make install` puts the shipped data (icons, icon.dat, Snmp.oid ...).
fs::path InstalledDataFolder() {
  fs::path exe = ExecutableFolder();
  for (const fs::path& candidate : {exe / "../share/corvane", fs::path("/usr/share/corvane")}) {
    std::error_code ec;
    if (fs::is_directory(candidate, ec)) return candidate;
  }
  return {};
}

}  // namespace

bool CreateProgramFolder(const std::string& folder, const std::string& dataFolder) {
  std::error_code ec;
  fs::path path(folder);
  fs::create_directories(path.parent_path(), ec);
  if (mkdir(path.c_str(), kPrivateFolderMode) != 0) return false;
  if (!dataFolder.empty()) {
    fs::copy(dataFolder, path, fs::copy_options::recursive | fs::copy_options::skip_existing, ec);
    // A shipped Config.ini is copied with the data's mode; it will hold passwords.
    chmod((path / "Config.ini").c_str(), kPrivateFileMode);
  }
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

std::string ResolveProgramFolder() {
  if (const char* home = std::getenv("CORVANE_HOME"); home && *home) {
    // Taken against the directory the program started in, once.
    std::error_code ec;
    fs::path p = fs::absolute(home, ec);
    return WithSlash(ec ? std::string(home) : p.lexically_normal().string());
  }
  std::string exe = ExecutableFolder();
  std::error_code ec;
  if (fs::exists(exe + "Config.ini", ec) || access(exe.c_str(), W_OK) == 0) return exe;
  const char* userHome = std::getenv("HOME");
  fs::path user = fs::path(userHome && *userHome ? userHome : "/tmp") / ".local/share/corvane";
  if (!fs::exists(user, ec)) CreateProgramFolder(user.string(), InstalledDataFolder().string());
  return WithSlash(user.string());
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
