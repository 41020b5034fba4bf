// Meshboard: the settings of the program folder, then the application's
// start-up order; the program ends when the main frame closes.
#include <QApplication>

#include <chrono>
#include <cstdio>

#include "foundation/AppSettings.h"
#include "map/ui/CloseOnSignal.h"
#include "foundation/Log.h"
#include "map/ui/MapWindow.h"
#include "map/ui/MeshboardApp.h"
#include "records/RecordsStartup.h"
#include "records/ui/UserDialogs.h"

int main(int argc, char** argv) {
  const auto started = std::chrono::steady_clock::now();
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);  // hidden to the tray is still running
  corvane::Settings();                             // the program folder becomes the current directory

  corvane::ui::UserDialogs dialogs;
  // The result database (the embedded one gets its tables at the first
  // start); it stays open until the program ends.
  const corvane::records::RecordsStartup records = corvane::records::StartRecords(corvane::Settings());
  if (records.firstAccountHint) {
    MB_INFO(false, "%s", records.firstAccountHint->c_str());
    std::fprintf(stderr, "meshboard: %s\n", records.firstAccountHint->c_str());
  }
  // The map engines record their check results there; `records` outlives
  // `meshboard` and with it every map window.
  corvane::ui::SetMapRecorder(records.resultDb.get());
  dialogs.login = corvane::records::RunLoginDialog;
  dialogs.userManage = corvane::records::RunUserManageDialog;
  corvane::ui::CMeshboardApp meshboard(dialogs);
  QStringList arguments = QApplication::arguments();
  arguments.removeFirst();
  if (!meshboard.InitInstance(arguments)) return meshboard.ExitCode();
  auto* frame = meshboard.MainFrame();
  QObject::connect(frame, &corvane::ui::CMainFrame::closed, &app, &QApplication::quit);
  corvane::ui::CloseOnTerminateSignals(frame);
  // How long the start took until a map file was shown (Trace level).
  QObject::connect(frame, &corvane::ui::CMainFrame::mapOpenFinished, frame,
                   [started, logged = false](const QString& path, bool ok) mutable {
                     if (logged || path.isEmpty() || !ok) return;
                     logged = true;
                     const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - started)
                                         .count();
                     MB_TRACE(false, "启动完成, 地图已显示: %s (%lld ms)", path.toUtf8().constData(),
                              static_cast<long long>(ms));
                   });
  return QApplication::exec();
}
