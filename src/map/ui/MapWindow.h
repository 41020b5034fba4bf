// CChildFrame: one map window of the MDI area. It owns the map document and
// the widget that shows it (a placeholder until the map view arrives), runs
// the open sequence 200 ms after it is created and applies the close rules.
// UI thread only.
#pragma once

#include <QMdiSubWindow>
#include <memory>

#include "MapWindowModel.h"

class QLabel;

namespace corvane::ui {

class CChildFrame : public QMdiSubWindow {
  Q_OBJECT
 public:
  // `path` empty: a new map titled `title`.
  CChildFrame(const QString& path, const QString& title, QWidget* parent = nullptr);
  ~CChildFrame() override;

  const QString& Path() const { return path_; }
  QString Title() const { return title_; }
  MapDocument& Document() { return *document_; }
  bool IsLoaded() const { return loaded_; }
  bool IsOpenFinished() const { return openFinished_; }

  // Runs the open sequence now (the timer calls it 200 ms after creation).
  void RunOpenSequence();
  bool Save();
  bool SaveAs();

  // Map view commands: the placeholder offers none of them yet.
  bool IsCommandEnabled(int id) const;
  void OnCommand(int id);

 signals:
  void saved(const QString& path);
  void openFinished(bool ok);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void SaveTo(const QString& path);
  void UpdateCaption();

  QString path_;
  QString title_;
  std::unique_ptr<MapDocument> document_;
  QLabel* placeholder_;
  bool loaded_ = false;
  bool openFinished_ = false;
  bool closing_ = false;
};

// Chooses a map file to open or save ("MBD文件 (*.mbd)"); tests replace it.
using MapFileChooser = std::function<QString(QWidget* parent, bool save)>;
void SetMapFileChooser(MapFileChooser chooser);
QString ChooseMapFile(QWidget* parent, bool save);

inline const char* kMapFileFilter = "MBD文件 (*.mbd)";

}  // namespace corvane::ui
