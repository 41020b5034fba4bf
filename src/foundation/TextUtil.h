// Small text helpers every part of the suite shares: blank trimming (byte
// wise; GBK and UTF-8 trail bytes are never blanks) and local time texts.
// Pure functions, safe from any thread.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace corvane {

// The C locale's white space: space, tab, CR, LF, vertical tab, form feed.
inline bool IsBlankByte(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

inline std::string_view TrimLeftBlanks(std::string_view s) {
  while (!s.empty() && IsBlankByte(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  return s;
}

inline std::string_view TrimRightBlanks(std::string_view s) {
  while (!s.empty() && IsBlankByte(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

inline std::string_view TrimBlanks(std::string_view s) { return TrimRightBlanks(TrimLeftBlanks(s)); }

// Times shown in alarms and stored in database rows.
inline constexpr const char* kRecordTimeFormat = "%Y-%m-%d %H:%M:%S";

// `time` in local time, formatted with strftime's `format`.
std::string LocalTimeText(std::time_t time, const char* format);
inline std::string LocalTimeText(const char* format) { return LocalTimeText(std::time(nullptr), format); }

}  // namespace corvane
