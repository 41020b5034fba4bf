/*
 * Brings a sibling program from its loaded settings to a running window. StartSibling composes the
 * connection string, prepares the database and offers the login; RunSiblingWindow passes the
 * result to `make` and runs the event loop.
 */
#include "siblings/common/ui/SiblingStart.h"

#include <QApplication>
#include <QMessageBox>
#include <thread>

#include "foundation/AppSettings.h"
#include "foundation/Log.h"
#include "records/ConnectionString.h"
#include "records/DbTables.h"
#include "records/UserStore.h"
#include "records/ui/UserDialogs.h"

namespace corvane::siblings {

SiblingStart StartSibling(AppSettings& settings) {
  if (const std::string failure = settings.LoadFailureMessage(); !failure.empty())
    QMessageBox::critical(nullptr, QStringLiteral("错误"), QString::fromStdString(failure));
  SiblingStart start;
  start.connectionString = ComposeConnectionString({settings.DSN, settings.DBQ, settings.PWD},
                                                            settings.programFolder);
  // Must come before the account check, which queries a table that this call may have to create.
  PrepareEmbeddedDatabase(settings.DSN, start.connectionString);
  start.hasAccounts = UserStore(start.connectionString).HasAnyAccount();
  // Both an empty admin table and an unreadable one (nullopt) skip the login dialog, so the window
  // opens without a login from here.
  if (start.hasAccounts.value_or(false)) RunLoginDialog(settings, nullptr, true);
  return start;
}

int RunSiblingWindow(AppSettings& settings,
                     const std::function<std::unique_ptr<QWidget>(const SiblingStart&)>& make) {
  // Set first, because StartSibling already opens message boxes and dialogs.
  SetUiThread(std::this_thread::get_id());
  const SiblingStart start = StartSibling(settings);
  std::unique_ptr<QWidget> window = make(start);
  window->show();
  const int code = QApplication::exec();
  window.reset();
  return code;
}

}  // namespace corvane::siblings
