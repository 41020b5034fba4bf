// The one rule for account names and passwords, whichever way they come in
// (the login dialog, the user pages, "mbtool db", UserStore): blanks at both
// ends are not part of them. A new account's name must also be one that
// every path can reach again: not empty, at most kMaxAccountNameChars
// characters (the width of UserName on every database), no control
// characters, and none of '|', ':', ',' (the login dialog's remembered users
// cannot hold them). Pure functions.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

inline constexpr size_t kMaxAccountNameChars = 64;

// A typed name or password as it is stored and compared: trimmed.
std::string AccountText(std::string_view typed);

// Why a name (already trimmed) cannot be given to a new account; nullopt
// when it can. English, for mbtool and the log.
std::optional<std::string> AccountNameProblem(std::string_view name);

}  // namespace corvane
