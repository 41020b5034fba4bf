// Which language the standard dialogs speak: the system locale from the
// environment (LC_ALL, then LC_MESSAGES, then LANG, as the C library reads
// them), or Chinese when none is set, as the programs' own texts are.
// Pure functions.
#pragma once

#include <string>
#include <string_view>

namespace corvane {

inline constexpr std::string_view kFallbackLocale = "zh_CN";

// "de_DE.UTF-8@euro" gives "de_DE"; empty, "C" and "POSIX" (with any
// encoding) count as not set and give kFallbackLocale.
std::string DialogLocale(std::string_view lcAll, std::string_view lcMessages, std::string_view lang);
// The same from the process environment.
std::string DialogLocaleOfEnvironment();

}  // namespace corvane
