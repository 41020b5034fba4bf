// Datawarden's key in Config.ini: [Datawarden] KeepDays, the days of
// records automatic pruning keeps (0 = never prune). The section is shared
// with the record viewer (MaxShow); only this key is written.
#pragma once

#include <string>

namespace corvane::datawarden {

inline constexpr int kMaxKeepDays = 36500;

// 0 when missing; a negative or too large value counts as 0 (never).
int ReadKeepDays(const std::string& programFolder);
// False when the value is out of range or the file could not be written.
bool SaveKeepDays(const std::string& programFolder, int days);

}  // namespace corvane::datawarden
