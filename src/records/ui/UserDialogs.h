// The two dialogs as the main frame calls them, each on the result
// database of the program folder. UI thread only.
#pragma once

class QWidget;

namespace corvane {
class AppSettings;
}

namespace corvane {

// The login dialog: at start-up with the auto-login attempt, from the menu
// without it. The outcome is in the login state of the settings.
void RunLoginDialog(AppSettings& app, QWidget* parent, bool autoLoginAttempt);
// The user-management dialog (only while someone is logged in).
void RunUserManageDialog(AppSettings& app, QWidget* parent);

}  // namespace corvane
