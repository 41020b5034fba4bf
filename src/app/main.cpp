// Meshboard: the settings of the program folder, then the application's
// start-up order; the program ends when the main frame closes.
#include <QApplication>

#include "AppSettings.h"
#include "MeshboardApp.h"
#ifdef CORVANE_HAVE_RECORDS_UI
#include "AppSettings.h"
#include "ConnectionString.h"
#include "DbTables.h"
#include "UserDialogs.h"
#endif

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);  // hidden to the tray is still running
  corvane::Settings();  // the program folder becomes the current directory

  corvane::ui::UserDialogs dialogs;
#ifdef CORVANE_HAVE_RECORDS_UI
  {
    // The embedded database gets its tables at the first start.
    const auto& settings = corvane::Settings();
    corvane::records::PrepareEmbeddedDatabase(settings.DSN,
                                              corvane::records::ConnectionStringOfFolder(settings.programFolder));
  }
  dialogs.login = corvane::records::RunLoginDialog;
  dialogs.userManage = corvane::records::RunUserManageDialog;
#endif
  corvane::ui::CMeshboardApp meshboard(dialogs);
  QStringList arguments = QApplication::arguments();
  arguments.removeFirst();
  if (!meshboard.InitInstance(arguments)) return 0;
  QObject::connect(meshboard.MainFrame(), &corvane::ui::CMainFrame::closed, &app, &QApplication::quit);
  return QApplication::exec();
}
