#include "map/ui/MapWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>

#include "foundation/AppSettings.h"
#include "map/view/FileDialogs.h"
#include "map/ui/LinkedAlarmModule.h"
#include "foundation/Log.h"
#include "map/view/MeshboardView.h"
#include "foundation/StartProgram.h"
#include "map/view/ViewCommands.h"

namespace corvane::ui {

namespace {

LinkedAlarmModule& Alarms() {
  static LinkedAlarmModule alarms;  // stateless: one for every engine
  return alarms;
}

records::ResultRecorder*& Recorder() {
  static records::ResultRecorder* recorder = nullptr;
  return recorder;
}

MapFileChooser& Chooser() {
  static MapFileChooser chooser;
  return chooser;
}

}  // namespace

void SetMapRecorder(records::ResultRecorder* recorder) { Recorder() = recorder; }

void SetMapFileChooser(MapFileChooser chooser) { Chooser() = std::move(chooser); }

QString ChooseMapFile(QWidget* parent, bool save) {
  if (Chooser()) return Chooser()(parent, save);
  const QString folder = QDir::currentPath();  // the program folder, restored afterwards
  QString path = save ? ChooseFileToSave(parent, QStringLiteral("另存为"), folder, QString::fromUtf8(kMapFileFilter))
                      : ChooseFileToOpen(parent, QStringLiteral("打开"), folder, QString::fromUtf8(kMapFileFilter));
  QDir::setCurrent(folder);
  if (save && !path.isEmpty() && !path.endsWith(QLatin1String(".mbd"), Qt::CaseInsensitive)) path += ".mbd";
  return path;
}

CChildFrame::CChildFrame(const QString& path, const QString& title, QWidget* parent)
    : QMdiSubWindow(parent), path_(path), title_(title) {
  setAttribute(Qt::WA_DeleteOnClose);
  view_ = new CMeshboardView(Settings(), this);
  MonitorEngine& engine = view_->Engine();
  engine.SetAlarmModule(&Alarms());
  engine.SetRecorder(Recorder());
  document_ = MakeMapDocument(engine);
  setWidget(view_);
  UpdateCaption();
  // The view says how its start-up ended: a map that could not be opened
  // closes its window again (without saving, as nothing was loaded).
  connect(view_, &CMeshboardView::startUpFinished, this, [this](bool ok) {
    openFinished_ = true;
    emit openFinished(ok);
    if (!ok) QTimer::singleShot(0, this, [this] { close(); });
  });
  view_->StartStartUpTimer([this] { return OpenDocument(); });
}

CChildFrame::~CChildFrame() = default;

void CChildFrame::UpdateCaption() { setWindowTitle(title_); }

void CChildFrame::RunOpenSequence() {
  if (!startedUp_) view_->StartUp([this] { return OpenDocument(); });
}

bool CChildFrame::OpenDocument() {
  startedUp_ = true;
  loaded_ = false;  // until the file is read, closing must never save over it
  if (path_.isEmpty()) {
    document_->SetMapName(title_.toStdString());
    loaded_ = true;
    return true;
  }
  const int result = document_->Load(path_.toStdString());
  if (result >= 1 && result < kOldestMapVersion) {
    document_->SetMapName(MapNameOf(path_.toStdString()));
    loaded_ = true;
    return true;
  }
  // Only 20101212..20130207 are earlier versions; a larger first word is
  // not a map at all (a text file would otherwise be offered for conversion).
  if (result >= kOldestMapVersion && result < kMapVersion) {
    const QString question = path_ + QStringLiteral("\n文件格式需要转换才能打开，\n\n是否转换格式?");
    if (QMessageBox::question(this, QStringLiteral("提示"), question, QMessageBox::Yes | QMessageBox::No) ==
        QMessageBox::Yes) {
      StartProgram("Refiler",
                   {QStringLiteral("%1,%2,%3").arg(result).arg(kMapVersion).arg(path_).toStdString()});
    }
  }
  return false;
}

bool CChildFrame::Save() {
  if (path_.isEmpty()) return SaveAs();
  return SaveTo(path_);
}

bool CChildFrame::SaveAs() {
  if (!loaded_) return false;
  const QString path = ChooseMapFile(this, true);
  if (path.isEmpty()) return false;
  return SaveTo(path);
}

bool CChildFrame::SaveTo(const QString& path) {
  if (!loaded_) return false;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool written = document_->Save(path.toStdString());
  QApplication::restoreOverrideCursor();
  if (!written) return false;
  document_->SetMapName(MapNameOf(path.toStdString()));
  path_ = path;
  title_ = QFileInfo(path).fileName();
  UpdateCaption();
  emit saved(path);
  return true;
}

bool CChildFrame::IsCommandEnabled(int id) const {
  return loaded_ && view_->IsMapLoaded() && IsViewCommand(id) && view_->IsCommandEnabled(id);
}

void CChildFrame::OnCommand(int id) {
  if (IsCommandEnabled(id)) view_->OnCommand(id);
}

void CChildFrame::OnReschedule(int param) { view_->onReschedule(param); }

void CChildFrame::closeEvent(QCloseEvent* event) {
  if (closing_) {
    event->accept();
    return;
  }
  closing_ = true;
  if (document_->IsScanning()) {
    document_->Stop();
    QMessageBox::information(this, QStringLiteral("提示"), QStringLiteral("正在进行路由扫描，中止扫描操作"));
  }
  AppSettings& settings = Settings();
  if (settings.IsSaveBeforeQuit != 0 && !path_.isEmpty() && loaded_) SaveTo(path_);
  if (path_.isEmpty() && loaded_ && document_->NodeCount() > 1) {
    if (QMessageBox::question(this, QStringLiteral("提示"), QStringLiteral("文件还未保存，是否现在保存？"),
                              QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
      SaveAs();
    }
  }
  if (!path_.isEmpty()) settings.LastMbdFile = path_.toStdString();
  document_->Stop();
  event->accept();
}

}  // namespace corvane::ui
