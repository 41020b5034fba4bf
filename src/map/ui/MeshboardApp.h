// CMeshboardApp: the start-up order of the program (single instance, login,
// document template, main frame, command line, last file) and its end.
// UI thread only.
#pragma once

#include <QObject>
#include <QStringList>
#include <memory>

#include "map/ui/MainFrame.h"

namespace corvane {

class SingleInstance;

// "MBD文件 (*.mbd)" and the other fields of the map document template.
struct DocumentTemplate {
  QString documentName = QStringLiteral("Router");
  QString filterName = QStringLiteral("MBD文件 (*.mbd)");
  QString filterExtension = QStringLiteral(".mbd");
  QString fileTypeId = QStringLiteral("Meshboard.Document");
  QString fileTypeName = QStringLiteral("Router Document");
};

class CMeshboardApp : public QObject {
  Q_OBJECT
 public:
  // `settings` (the program's, from main) must outlive the application.
  CMeshboardApp(AppSettings& settings, UserDialogs dialogs);
  ~CMeshboardApp() override;

  // `arguments` without the program name. Shows first that Config.ini could
  // not be read, when so. False: this process ends now (a second instance,
  // or the main frame could not be made).
  bool InitInstance(const QStringList& arguments);
  CMainFrame* MainFrame() const { return frame_.get(); }
  // The program's exit status when InitInstance returned false: 0 after a
  // hand-over to the running instance, 1 when it could not be done safely.
  int ExitCode() const { return exitCode_; }
  const DocumentTemplate& Template() const { return template_; }

 private:
  AppSettings& settings_;
  UserDialogs dialogs_;
  DocumentTemplate template_;
  SingleInstance* instance_ = nullptr;
  int exitCode_ = 0;
  std::unique_ptr<CMainFrame> frame_;
};

}  // namespace corvane
