// The start every sibling program makes after main() created its settings:
// a Config.ini that cannot be read is told, the embedded database gets its
// tables, and the login dialog runs with the auto-login attempt, so the
// user logged in at Meshboard (remembered with "自动登录") is logged in here
// too; started alone, the dialog asks. Cancelled, the program runs with no
// rights: it shows, it changes nothing. UI thread.
#pragma once

#include <optional>
#include <string>

namespace corvane {
class AppSettings;
}

namespace corvane::siblings {

struct SiblingStart {
  std::string connectionString;
  // Whether the admin table holds an account; nullopt: it cannot be read.
  std::optional<bool> hasAccounts;
};

SiblingStart StartSibling(AppSettings& settings);

}  // namespace corvane::siblings
