#include "viewer/TempFolder.h"

#include <filesystem>

namespace corvane::histora {

bool RecreateTempFolder(const std::string& folder, std::string* error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path path(folder);
  fs::file_status status = fs::symlink_status(path, ec);
  if (fs::exists(status) && !fs::is_directory(status)) fs::remove(path, ec);  // a link or file: only the name goes
  if (fs::is_directory(fs::symlink_status(path, ec))) {
    // remove_all does not follow links inside the folder.
    for (const fs::directory_entry& entry : fs::directory_iterator(path, ec)) fs::remove_all(entry.path(), ec);
  }
  fs::create_directories(path, ec);
  if (!fs::is_directory(fs::symlink_status(path, ec))) {
    if (error) *error = "无法创建文件夹: " + folder;
    return false;
  }
  return true;
}

}  // namespace corvane::histora
