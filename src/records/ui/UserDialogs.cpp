#include "UserDialogs.h"

#include "AppSettings.h"
#include "ConnectionString.h"
#include "LoginDlg.h"
#include "UserManageDlg.h"
#include "UserStore.h"

namespace corvane::records {

void RunLoginDialog(QWidget* parent, bool autoLoginAttempt) {
  UserStore store(ConnectionStringOfFolder(Settings().programFolder));
  CLoginDlg dialog(store, autoLoginAttempt, parent);
  dialog.Run();
}

void RunUserManageDialog(QWidget* parent) {
  if (!IsLoggedIn(LoginStateOf(Settings()))) return;
  UserStore store(ConnectionStringOfFolder(Settings().programFolder));
  CUserManageDlg dialog(store, parent);
  dialog.exec();
}

}  // namespace corvane::records
