/*
 * Walks the files in order and loads each one only when the earlier ones lack the key, so a hit in
 * the first leaves the second unread.
 */
#include "foundation/DeploySettings.h"

#include "foundation/ProfileFile.h"
#include "foundation/ProgramFolder.h"

namespace corvane {

std::vector<std::string> DeploySettingFiles() {
  // The name is appended as it is, so ProgramFolder() has to end in a slash.
  return {ProgramFolder() + "deploy.ini", "/etc/corvane/deploy.ini"};
}

std::string DeploySettingIn(const std::vector<std::string>& files, std::string_view key,
                            std::string_view def) {
  for (const std::string& file : files) {
    ProfileFile profile = ProfileFile::Load(file);
    if (profile.HasKey("Deploy", key)) return profile.GetString("Deploy", key, def);
  }
  return std::string(def);
}

std::string DeploySetting(std::string_view key, std::string_view def) {
  return DeploySettingIn(DeploySettingFiles(), key, def);
}

}  // namespace corvane
