/*
 * Picks one of three locale settings by precedence, strips its encoding and modifier, and falls
 * back to a fixed locale.
 */
#include "foundation/SystemLocale.h"

#include <cstdlib>

namespace corvane {

std::string DialogLocale(std::string_view lcAll, std::string_view lcMessages, std::string_view lang) {
  // The first one set wins, even when it names the C locale.
  std::string_view chosen = !lcAll.empty() ? lcAll : !lcMessages.empty() ? lcMessages : lang;
  // Without either mark the search gives npos and substr keeps everything.
  chosen = chosen.substr(0, chosen.find_first_of(".@"));
  if (chosen.empty() || chosen == "C" || chosen == "POSIX") return std::string(kFallbackLocale);
  return std::string(chosen);
}

std::string DialogLocaleOfEnvironment() {
  auto env = [](const char* name) {
    // An unset variable gives null, which is treated like an empty one.
    const char* value = std::getenv(name);
    return std::string_view(value != nullptr ? value : "");
  };
  return DialogLocale(env("LC_ALL"), env("LC_MESSAGES"), env("LANG"));
}

}  // namespace corvane
