#include "records/ui/UserDialogs.h"

#include "foundation/AppSettings.h"
#include "records/ConnectionString.h"
#include "records/ui/LoginDlg.h"
#include "records/ui/UserManageDlg.h"
#include "records/UserStore.h"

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
