/*
 * Formats a time as local text; a result too long for the 64-byte buffer comes back empty.
 */
#include "foundation/TextUtil.h"

namespace corvane {

std::string LocalTimeText(std::time_t time, const char* format) {
  std::tm local{};
  localtime_r(&time, &local);
  char text[64];
  size_t n = std::strftime(text, sizeof text, format, &local);
  return std::string(text, n);
}

}  // namespace corvane
