/*
 * Takes the program from its arguments to a shown main frame, or to an early end. InitInstance
 * first settles whether another instance runs; if so, it hands over the path and stops. Otherwise
 * it goes on through the settings check and login to the frame, and opens maps in it. A false
 * return leaves exitCode_ at 0 unless the single-instance check itself was unsafe.
 */
#include "map/ui/MeshboardApp.h"

#include <QFileInfo>
#include <QMessageBox>

#include <cstdio>

#include "foundation/AppSettings.h"
#include "foundation/Log.h"
#include "map/ui/MapFileTest.h"
#include "map/ui/MapWindow.h"
#include "foundation/ProfileFile.h"
#include "map/ui/SingleInstance.h"

namespace corvane {

CMeshboardApp::CMeshboardApp(AppSettings& settings, UserDialogs dialogs)
    : settings_(settings), dialogs_(std::move(dialogs)) {}

CMeshboardApp::~CMeshboardApp() = default;

bool CMeshboardApp::InitInstance(const QStringList& arguments) {
  AppSettings& settings = settings_;
  // Joined again because an unquoted path with a space arrives in pieces: "my" and "map.mbd"
  // become "my map.mbd".
  const QString commandLine = arguments.join(QLatin1Char(' '));

  instance_ = new SingleInstance(this);
  const SingleInstance::Start start = instance_->Begin();
  if (start == SingleInstance::Start::kUnsafe) {
    const std::string reason = instance_->UnsafeReason().toStdString();
    MB_ERROR(false, "%s", reason.c_str());
    std::fprintf(stderr, "meshboard: %s\n", reason.c_str());
    QMessageBox::critical(nullptr, QStringLiteral("错误"), instance_->UnsafeReason());
    exitCode_ = 1;
    return false;
  }
  if (start == SingleInstance::Start::kAnotherRuns) {
    MB_TRACE(false, "%s 已经运行", settings.titleText.c_str());
    // The running frame writes its process id; 0 while it is still starting.
    const int mainHandle = ReadProfileInt(settings.ConfigPath(), "Main", "MainHandle", 0);
    if (mainHandle != 0) {
      // Three characters or fewer count as no path, and the running frame is then only shown.
      const QString path = commandLine.size() > 3 ? commandLine : QString();
      if (!SingleInstance::SendShowSignal(path)) MB_WARNING(false, "发送显示信号失败");
    }
    return false;
  }

  // The program runs on the defaults then, and never writes over the file.
  if (const std::string problem = settings.LoadFailureMessage(); !problem.empty()) {
    MB_ERROR(false, "%s", problem.c_str());
    QMessageBox::critical(nullptr, QStringLiteral("错误"), QString::fromStdString(problem));
  }

  // Runs before the frame exists, hence no parent window.
  if (dialogs_.login) dialogs_.login(nullptr, true);

  frame_ = std::make_unique<CMainFrame>(settings_, dialogs_);
  if (!frame_->Create()) return false;
  connect(instance_, &SingleInstance::showRequested, frame_.get(), &CMainFrame::OnShowSignal);

  if (arguments.isEmpty()) {
    frame_->NewMap();
  } else if (frame_->OpenMap(StripQuotes(commandLine)) == nullptr) {
    return false;
  }

  frame_->show();
  frame_->setWindowTitle(QString::fromStdString(settings.titleText));

  // Comes on top of the map opened above. Just the first recent entry is tried; if it is no longer
  // a file, LastMbdFile is the fallback, and if that is missing too, nothing more opens.
  if (settings.IsOpenLastFile != 0) {
    const QStringList recent = frame_->RecentFiles();
    if (!recent.isEmpty() && QFileInfo(recent.first()).isFile()) {
      frame_->OpenMap(recent.first());
    } else if (!settings.LastMbdFile.empty() &&
               QFileInfo(QString::fromStdString(settings.LastMbdFile)).isFile()) {
      frame_->OpenMap(QString::fromStdString(settings.LastMbdFile));
    }
  }
  return true;
}

}  // namespace corvane
