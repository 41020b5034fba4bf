// The start every sibling program makes after main() created its settings:
// a Config.ini that cannot be read is told, the embedded database gets its
// tables, and the login dialog runs with the auto-login attempt, so the
// user logged in at Meshboard (remembered with "自动登录") is logged in here
// too; started alone, the dialog asks. Cancelled, the program runs with no
// rights: it shows, it changes nothing. UI thread.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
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

// What each program's main() does with its settings after creating the
// application: marks this thread the UI thread, runs StartSibling, shows
// the window `make` builds and runs the event loop; the window is gone
// before it returns.
int RunSiblingWindow(AppSettings& settings,
                     const std::function<std::unique_ptr<QWidget>(const SiblingStart&)>& make);

}  // namespace corvane::siblings
