/*
 * Moves the viewer's settings between Config.ini and a plain struct; the database keys go through
 * the shared connection code, which also composes the connection string.
 */
#include "viewer/ViewerSettings.h"

#include "foundation/ProfileFile.h"
#include "viewer/ViewerTime.h"

namespace corvane::histora {

std::time_t DefaultWorkTime() { return LocalTime(2000, 1, 1); }

ViewerSettings LoadViewerSettings(const std::string& programFolder) {
  ViewerSettings s;
  ProfileFile profile = ProfileFile::Load(programFolder + "Config.ini");
  s.maxShow = profile.GetInt("Datawarden", "MaxShow", 50);
  s.db = ReadDbKeys(programFolder);
  // Local 2000-01-01 is roughly 946.7 million seconds, so it fits the int that GetInt takes as its
  // default.
  int fallback = static_cast<int>(DefaultWorkTime());
  s.workStart = profile.GetInt("DB", "DefaultWorkTimeStart", fallback);
  s.workEnd = profile.GetInt("DB", "DefaultWorkTimeEnd", fallback);
  s.isSnmp = profile.GetInt("DB", "IsSnmp", 0);
  return s;
}

// Writes the four values LoadViewerSettings reads itself; section and key names must match there,
// or a saved value is not found at the next start.
bool SaveViewerSettings(const ViewerSettings& s, const std::string& programFolder) {
  return WriteProfileStrings(programFolder + "Config.ini",
                             {{"Datawarden", "MaxShow", std::to_string(s.maxShow)},
                              {"DB", "DefaultWorkTimeStart", std::to_string(s.workStart)},
                              {"DB", "DefaultWorkTimeEnd", std::to_string(s.workEnd)},
                              {"DB", "IsSnmp", std::to_string(s.isSnmp)}});
}

std::string ViewerConnectionString(const ViewerSettings& settings, const std::string& programFolder) {
  return ComposeConnectionString(settings.db, programFolder);
}

}  // namespace corvane::histora
