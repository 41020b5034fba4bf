// CChildFrame: one map window of the MDI area. It holds the map document:
// its file name and title and the MonitoredMap (the map and the engine that
// checks it), and the CMeshboardView that shows the map and observes the
// engine. The view runs the open sequence 200 ms after the window is
// created, and closing the window applies the close rules. The rules are
// those of map/MapDocument.h: the window is their host (message boxes, the
// save commands) and decides nothing itself.
//
// Teardown: closing the window stops the engine; the destructor destroys
// the view first (it detaches from the engine), then the MonitoredMap
// (engine joined, then the map freed).
// UI thread only.
#pragma once

#include <QMdiSubWindow>
#include <functional>
#include <memory>

#include "engine/MonitoredMap.h"
#include "map/MapDocument.h"

namespace corvane {
class AppSettings;
class CMeshboardView;
class ResultRecorder;
}  // namespace corvane

namespace corvane {

class CChildFrame : public QMdiSubWindow, private MapDocumentHost {
  Q_OBJECT
 public:
  // `path` empty: a new map titled `title`. `settings` must outlive the window.
  CChildFrame(AppSettings& settings, const QString& path, const QString& title, QWidget* parent = nullptr);
  ~CChildFrame() override;

  const QString& Path() const { return path_; }
  QString Title() const { return title_; }
  MonitoredMap& Document() { return *document_; }
  CMeshboardView* View() const { return view_; }
  bool IsLoaded() const { return loaded_; }
  bool IsOpenFinished() const { return openFinished_; }

  // Starts the engine and runs the open sequence now instead of when the
  // start-up timer fires; does nothing the second time.
  void RunOpenSequence();
  // False when nothing was written: the map is not loaded (the file is
  // never saved over with a map that was not read), no file was chosen, or
  // writing failed (the window keeps its file then).
  bool Save();
  bool SaveAs();

  // The 操作 commands, handled by the view once its map is open.
  bool IsCommandEnabled(int id) const;
  void OnCommand(int id);
  // WM_MONITOR_RESCHEDULE: the options changed.
  void OnReschedule(int param);

 signals:
  void saved(const QString& path);
  void openFinished(bool ok);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  bool OpenDocument();
  bool SaveTo(const QString& path);
  void UpdateCaption();

  // MapDocumentHost
  bool AskYesNo(const std::string& question) override;
  void Notice(const std::string& text) override;
  bool RouteScanRunning() const override;
  void StopEngine() override;
  bool SaveTo(const std::string& path) override;
  std::string RunSaveAs() override;

  AppSettings& settings_;
  QString path_;
  QString title_;
  std::unique_ptr<MonitoredMap> document_;
  CMeshboardView* view_;  // a child widget, destroyed before document_
  bool startedUp_ = false;
  bool loaded_ = false;
  bool openFinished_ = false;
  bool closing_ = false;
};

// Where the engines of map windows created from now on record their results
// (the result database); null: nothing is recorded. Not owned: it must
// outlive every map window.
void SetMapRecorder(ResultRecorder* recorder);
// What the status bar says about the recording (empty: all is written).
QString MapRecorderStatusText();

// Chooses a map file to open or save ("MBD文件 (*.mbd)"); tests replace it.
using MapFileChooser = std::function<QString(QWidget* parent, bool save)>;
void SetMapFileChooser(MapFileChooser chooser);
QString ChooseMapFile(QWidget* parent, bool save);

inline const char* kMapFileFilter = "MBD文件 (*.mbd)";

}  // namespace corvane
