// Meshboard: the program folder and its settings, then the application's
// start-up order; the program ends when the main frame closes, and the
// settings are saved once more after the event loop. Lifetimes nest:
// settings, then the result database, then the application with its frame
// and map windows, which all hold references to the two before them.
#include <QApplication>
#include <QDir>

#include <chrono>
#include <cstdio>
#include <thread>

#include "engine/snmp/SnmpSession.h"
#include "foundation/AppSettings.h"
#include "foundation/Log.h"
#include "foundation/ProgramFolder.h"
#include "foundation/ui/QtTranslations.h"
#include "map/ui/CloseOnSignal.h"
#include "map/ui/MapFileTest.h"
#include "map/ui/MapWindow.h"
#include "map/ui/MeshboardApp.h"
#include "records/RecordsStartup.h"
#include "records/ui/UserDialogs.h"

namespace {

// The map named on the command line, made absolute against this process's
// current folder: a running Meshboard it is handed to has another one.
QStringList MapArguments() {
  QStringList arguments = QApplication::arguments();
  arguments.removeFirst();
  if (arguments.isEmpty()) return arguments;
  const QString path = corvane::StripQuotes(arguments.join(QLatin1Char(' ')));
  if (path.isEmpty() || QDir::isAbsolutePath(path)) return arguments;
  return {QDir::current().absoluteFilePath(path)};
}

// The application from its start to the end of the event loop; the frame and
// every map window are gone when it returns. `ran` false: the start ended
// early (a second instance, no frame) and nothing ran.
int RunMeshboard(corvane::AppSettings& settings, const corvane::UserDialogs& dialogs,
                 std::chrono::steady_clock::time_point started, bool& ran) {
  corvane::CMeshboardApp meshboard(settings, dialogs);
  ran = false;
  if (!meshboard.InitInstance(MapArguments())) return meshboard.ExitCode();
  ran = true;
  auto* frame = meshboard.MainFrame();
  QObject::connect(frame, &corvane::CMainFrame::closed, qApp, &QApplication::quit);
  corvane::CloseOnTerminateSignals(frame);
  // How long the start took until a map file was shown (Trace level).
  QObject::connect(frame, &corvane::CMainFrame::mapOpenFinished, frame,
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

}  // namespace

int main(int argc, char** argv) {
  const auto started = std::chrono::steady_clock::now();
  corvane::SnmpStartup();  // net-snmp's one set-up, before any thread starts
  QApplication app(argc, argv);
  corvane::LoadQtTranslations();  // Qt's own buttons and file dialogs
  QApplication::setQuitOnLastWindowClosed(false);    // hidden to the tray is still running
  corvane::SetUiThread(std::this_thread::get_id());  // log lines of this thread echo to the status bar
  corvane::SetProgramFolder(corvane::ResolveProgramFolder());
  corvane::AppSettings settings(corvane::ProgramFolder());

  corvane::UserDialogs dialogs;
  // The result database (the embedded one gets its tables at the first
  // start); it stays open until the program ends.
  const corvane::RecordsStartup records = corvane::StartRecords(settings);
  if (records.firstAccountHint) {
    MB_INFO(false, "%s", records.firstAccountHint->c_str());
    std::fprintf(stderr, "meshboard: %s\n", records.firstAccountHint->c_str());
  }
  // The map engines record their check results there; `records` outlives
  // `meshboard` and with it every map window.
  corvane::SetMapRecorder(records.resultDb.get());
  dialogs.login = [&settings](QWidget* parent, bool autoLogin) {
    corvane::RunLoginDialog(settings, parent, autoLogin);
  };
  dialogs.userManage = [&settings](QWidget* parent) {
    corvane::RunUserManageDialog(settings, parent);
  };
  bool ran = false;
  const int exitCode = RunMeshboard(settings, dialogs, started, ran);
  corvane::SetMapRecorder(nullptr);
  // Orderly shutdown: the last save, after the map windows wrote theirs. A
  // start that ended early (another instance runs) changed nothing to save.
  // Only what this run changed is written, so hand edits of Config.ini made
  // while it ran stay.
  if (ran) settings.SaveAtExit();
  return exitCode;
}
