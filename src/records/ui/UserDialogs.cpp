/*
 * Runs each dialog on a UserStore made for that call; the store is declared before the dialog, so
 * it is destroyed after the dialog that refers to it.
 */
#include "records/ui/UserDialogs.h"

#include "foundation/AppSettings.h"
#include "records/ConnectionString.h"
#include "records/ui/LoginDlg.h"
#include "records/ui/UserManageDlg.h"
#include "records/UserStore.h"

namespace corvane {

void RunLoginDialog(AppSettings& app, QWidget* parent, bool autoLoginAttempt) {
  UserStore store(ConnectionStringOfFolder(app.programFolder));
  CLoginDlg dialog(app, store, autoLoginAttempt, parent);
  dialog.Run();
}

void RunUserManageDialog(AppSettings& app, QWidget* parent) {
  if (!IsLoggedIn(LoginStateOf(app))) return;
  UserStore store(ConnectionStringOfFolder(app.programFolder));
  CUserManageDlg dialog(app, store, parent);
  dialog.exec();
}

}  // namespace corvane
