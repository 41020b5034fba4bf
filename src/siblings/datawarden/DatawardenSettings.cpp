/*
 * Bounds one day count on both sides of Config.ini: a stored 40000 reads as 0, which turns pruning
 * off, rather than being cut down to kMaxKeepDays.
 */
#include "siblings/datawarden/DatawardenSettings.h"

#include "foundation/ProfileFile.h"

namespace corvane::datawarden {

int ReadKeepDays(const std::string& programFolder) {
  int days = ReadProfileInt(programFolder + "Config.ini", "Datawarden", "KeepDays", 0);
  return days < 0 || days > kMaxKeepDays ? 0 : days;
}

bool SaveKeepDays(const std::string& programFolder, int days) {
  if (days < 0 || days > kMaxKeepDays) return false;
  return WriteProfileString(programFolder + "Config.ini", "Datawarden", "KeepDays", std::to_string(days));
}

}  // namespace corvane::datawarden
