/*
 * Carries a map window from creation to close. The constructor ties the document's engine to the
 * shared alarm module and recorder, then gives the view OpenDocument as its start-up step; the
 * view's signal brings the outcome back. That step sets loaded_, which gates saving and the view
 * commands. Opening and closing pass the window itself to the document rules as their host, so
 * these can come back to it with questions, notices and saves.
 */
#include "map/ui/MapWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>

#include "foundation/AppSettings.h"
#include "foundation/Log.h"
#include "foundation/ProgramFolder.h"
#include "map/ui/LinkedAlarmModule.h"
#include "map/ui/view/FileDialogs.h"
#include "map/ui/view/MeshboardView.h"
#include "map/ui/view/ViewCommands.h"

namespace corvane {

namespace {

LinkedAlarmModule& Alarms() {
  static LinkedAlarmModule alarms;  // stateless: one for every engine
  return alarms;
}

// Returns a reference so that SetMapRecorder can assign through it. A window reads it once, in its
// constructor, so a later change does not reach engines already set up.
ResultRecorder*& Recorder() {
  static ResultRecorder* recorder = nullptr;
  return recorder;
}

MapFileChooser& Chooser() {
  static MapFileChooser chooser;
  return chooser;
}

}  // namespace

void SetMapRecorder(ResultRecorder* recorder) { Recorder() = recorder; }

QString MapRecorderStatusText() {
  if (Recorder() == nullptr) return {};
  return QString::fromStdString(RecorderStatusText(Recorder()->Status()));
}

void SetMapFileChooser(MapFileChooser chooser) { Chooser() = std::move(chooser); }

QString ChooseMapFile(QWidget* parent, bool save) {
  if (Chooser()) return Chooser()(parent, save);
  const QString folder = QString::fromStdString(ProgramFolder());
  QString path =
      save ? ChooseFileToSave(parent, QStringLiteral("另存为"), folder, QString::fromUtf8(kMapFileFilter))
           : ChooseFileToOpen(parent, QStringLiteral("打开"), folder, QString::fromUtf8(kMapFileFilter));
  // Applies to the dialogs only, as a replaced chooser has returned above: "plan" becomes
  // "plan.mbd", "PLAN.MBD" stays, and an empty path stays empty so that SaveAs can give up on it.
  if (save && !path.isEmpty() && !path.endsWith(QLatin1String(".mbd"), Qt::CaseInsensitive)) path += ".mbd";
  return path;
}

CChildFrame::CChildFrame(AppSettings& settings, const QString& path, const QString& title, QWidget* parent)
    : QMdiSubWindow(parent), settings_(settings), path_(path), title_(title) {
  setAttribute(Qt::WA_DeleteOnClose);
  document_ = std::make_unique<MonitoredMap>(settings_);
  MonitorEngine& engine = document_->Engine();
  engine.SetAlarmModule(&Alarms());
  engine.SetRecorder(Recorder());
  view_ = new CMeshboardView(engine, this);
  setWidget(view_);
  UpdateCaption();
  // The view says how its start-up ended: a map that could not be opened
  // closes its window again (without saving, as nothing was loaded).
  connect(view_, &CMeshboardView::startUpFinished, this, [this](bool ok) {
    openFinished_ = true;
    emit openFinished(ok);
    // Queued to the event loop so that the close does not run inside the view's own signal; with
    // the window as context, the call is dropped if the window is gone by then.
    if (!ok) QTimer::singleShot(0, this, [this] { close(); });
  });
  view_->StartStartUpTimer([this] { return OpenDocument(); });
}

// Left to Qt, the view would go with the other children in the base class destructor, after the
// member document_ and its engine were already destroyed.
CChildFrame::~CChildFrame() {
  // The view observes the engine: it goes before the document does.
  delete view_;
  view_ = nullptr;
}

void CChildFrame::UpdateCaption() { setWindowTitle(title_); }

void CChildFrame::RunOpenSequence() {
  if (!startedUp_) view_->StartUp([this] { return OpenDocument(); });
}

bool CChildFrame::OpenDocument() {
  // Set before the sequence runs, so a RunOpenSequence call that arrives meanwhile does not start
  // a second one.
  startedUp_ = true;
  loaded_ = false;  // until the file is read, closing must never save over it
  loaded_ = OpenMapSequence(document_->Map(), path_.toStdString(), title_.toStdString(), *this).ok();
  return loaded_;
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

// Path, title and caption change only once the write has succeeded; "maps/plan.mbd" then gives the
// title "plan.mbd", and the next Save goes to that file without asking.
bool CChildFrame::SaveTo(const QString& path) {
  if (!loaded_) return false;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const MapSaveResult written = SaveMapDocument(document_->Map(), path.toStdString());
  QApplication::restoreOverrideCursor();
  if (!written) return false;  // logged with the status-bar echo
  path_ = path;
  title_ = QFileInfo(path).fileName();
  UpdateCaption();
  emit saved(path);
  return true;
}

bool CChildFrame::IsCommandEnabled(int id) const {
  return loaded_ && view_->IsMapLoaded() && IsViewCommand(id) && view_->IsCommandEnabled(id);
}

// Tests again, so a command sent while its menu state is out of date does nothing.
void CChildFrame::OnCommand(int id) {
  if (IsCommandEnabled(id)) view_->OnCommand(id);
}

void CChildFrame::OnReschedule(int param) { view_->onReschedule(param); }

void CChildFrame::closeEvent(QCloseEvent* event) {
  // The close rules run once per window; a further close event is accepted without asking again.
  if (closing_) {
    event->accept();
    return;
  }
  closing_ = true;
  CloseMapDocument(document_->Map(), settings_, path_.toStdString(), loaded_, *this);
  document_->Engine().StopEngine();
  event->accept();
}

bool CChildFrame::AskYesNo(const std::string& question) {
  return QMessageBox::question(this, QStringLiteral("提示"), QString::fromStdString(question),
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void CChildFrame::Notice(const std::string& text) {
  QMessageBox::information(this, QStringLiteral("提示"), QString::fromStdString(text));
}

bool CChildFrame::RouteScanRunning() const { return document_->Engine().runFlags.routeBusy != 0; }

void CChildFrame::StopEngine() { document_->Engine().StopEngine(); }

bool CChildFrame::SaveTo(const std::string& path) { return SaveTo(QString::fromStdString(path)); }

// The result is the window's path after the attempt: the new file on success, otherwise the former
// path, which is empty for a map never saved.
std::string CChildFrame::RunSaveAs() {
  SaveAs();
  return path_.toStdString();
}

}  // namespace corvane
