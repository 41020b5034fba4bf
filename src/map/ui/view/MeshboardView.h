// CMeshboardView: the window of one map. A scrollable area of MaxAreaWidth x
// MaxAreaHeight that shows the map of a map document through its
// PainterCanvas, observes the document's engine (MonitorEngine) as its
// ResultSink, drives the periodic runs with the RunScheduler (timers 2, 5,
// 8), hides the check overlay (timer 6), and turns mouse and keys into node
// moves, selections, path and link editing and the 操作 and context-menu
// commands.
//
// Ownership and teardown: the view owns neither the engine nor the map;
// both belong to the document (engine/MonitoredMap.h), which must outlive
// the view. The view attaches itself to the engine (sink, hooks) and to the
// map (canvas) when it is made, and detaches in its destructor: the engine
// may go on running after the view is gone, and the document stops it. An
// engine has one view at a time.
//
// Threads: the view lives on the UI thread and so does every call, except
// post() (ResultSink), which the engine's worker threads call: it queues the
// message onto the UI thread, where the engine's handler runs. Once the
// destructor has detached the sink no worker calls post() again; messages
// still queued for a destroyed view are dropped by Qt.
//
// Hooking it into a map window: create it as the window's widget, call
// StartStartUpTimer(open) with the document's open sequence (it starts the
// engine, then opens the map 200 ms later and emits startUpFinished(ok):
// close the window on false), route the 操作 commands through
// IsCommandEnabled/OnCommand, and connect the options dialog's reschedule to
// onReschedule(203).
#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QPoint>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "engine/MonitorEngine.h"
#include "engine/ResultSink.h"
#include "engine/RunScheduler.h"
#include "foundation/AppSettings.h"
#include "foundation/Rights.h"
#include "map/NodeFind.h"
#include "map/render/PainterCanvas.h"
#include "map/ui/view/ViewCommands.h"

class QMenu;
class QAction;
class QLineEdit;

namespace corvane {

class CMeshboardView : public QAbstractScrollArea, public ResultSink {
  Q_OBJECT

 public:
  using Clock = RunScheduler::Clock;
  // Shows `engine`'s map and observes `engine`; both must outlive the view.
  // `clock` (ms, monotonic) drives the run timers; empty: the steady clock.
  explicit CMeshboardView(MonitorEngine& engine, QWidget* parent = nullptr, Clock clock = {});
  ~CMeshboardView() override;

  PainterCanvas& Canvas() { return canvas_; }
  CNetMap& Map() const { return map_; }
  RunScheduler& Scheduler() { return scheduler_; }
  AppSettings& settings() const { return settings_; }

  // ---- start-up (timer 1) ----
  // 200 ms from now: StartUp(open).
  void StartStartUpTimer(std::function<bool()> open);
  // Starts the engine, runs the open sequence; on success loads the
  // background and arms the run timers. Emits startUpFinished.
  bool StartUp(const std::function<bool()>& open);
  bool IsMapLoaded() const { return mapLoaded_; }

  // ---- background ----
  bool LoadBackground();
  const QImage& Background() const { return background_; }

  // ---- commands ----
  ViewFlags Flags() const;
  bool PresetMode() const { return presetMode_; }
  bool IsCommandEnabled(int id) const;
  void OnCommand(int id);
  // The context-menu commands of the node dialogs and outside tools; while
  // none is set their items stay disabled.
  using NodeCommandHandler = std::function<void(int id, const NodePtr& node, QPoint click)>;
  void SetNodeCommandHandler(NodeCommandHandler handler) { nodeCommands_ = std::move(handler); }
  void OnNodeCommand(int id);
  // Shows the context menu and returns the chosen item; tests replace it.
  using MenuRunner = std::function<QAction*(QMenu& menu, QPoint globalPos)>;
  void SetMenuRunner(MenuRunner runner) { menuRunner_ = std::move(runner); }
  // "另存为图片" to `path` without the dialog; shows the outcome.
  bool SaveMapPictureTo(const std::string& path);

  // ---- timers ----
  // Starts every run whose timer is due (the run timer calls it).
  void RunDueTimers();
  bool OverlayTimerActive() const { return overlayTimer_.isActive(); }
  void FireOverlayTimer();

  // ---- state read by the frame and tests ----
  NodePtr KeyNode() const { return keyNode_; }
  const std::vector<NodePtr>& Selection() const { return selection_; }
  bool GroupPicked() const { return group_; }
  NodePtr ContextNode() const { return hitNode_; }
  QPoint ClickPoint() const { return ptClick_; }
  bool HasModeCursor() const { return modeCursor_ != Qt::ArrowCursor; }
  Qt::CursorShape ModeCursor() const { return modeCursor_; }
  bool IsMarked(const NodePtr& node) const { return marked_.count(node) != 0; }
  QPoint ScrollPosition() const;
  HOSTINFO& NewNodeTemplate() { return newNodeTemplate_; }

  // ---- zoom (percent, 25 to 200) ----
  // The map keeps its coordinates; the window shows it scaled. `anchor`
  // (window pixel) stays over the same map point; none: the centre.
  int Zoom() const { return zoom_; }
  void SetZoom(int percent, std::optional<QPoint> anchor = std::nullopt);
  void ZoomIn();
  void ZoomOut();
  // "适合窗口": the zoom at which every node shows, scrolled to them.
  void ZoomToFit();
  // Window pixel -> map (client) point, and a map rectangle -> window.
  QPoint ToMapPoint(QPoint window) const;
  QRect ToWindowRect(const QRect& map) const;

  // ---- find (Ctrl+F, F3) ----
  // Shows the find box; Enter in it finds the next match.
  void OpenFind();
  // The next node matching `text` (a new text starts from the top):
  // scrolled to, selected as the arrow-key node, its details in the status
  // bar. False, with a note in the status bar, when none matches.
  bool FindNext(const QString& text);
  // F3: the next match of the last text (opens the box when there is none).
  bool FindAgain();
  // Scrolls `node` into the middle of the window and selects it.
  void ShowNode(const NodePtr& node);

  // The map changed: the next paint draws it anew (mouse feedback alone
  // repaints from the last drawing).
  void InvalidateMap();

  // ResultSink: any thread.
  void post(int code, NodePtr node, std::unique_ptr<HopRecord> hop = nullptr, int rtt = -1) override;

 public slots:
  // WM_MONITOR_RESCHEDULE: 203 re-arms the run timers from the settings.
  void onReschedule(int param);

 signals:
  void startUpFinished(bool ok);
  // A check result was taken in: the state counts may have changed.
  void checkResultsChanged();
  void zoomChanged(int percent);
  void helpRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void wheelEvent(QWheelEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  void UpdateScrollRanges();
  void SyncScroll();
  void RearmRunTimer();
  void SetModeCursor(Qt::CursorShape shape);
  void Mark(const NodePtr& node);
  void Unmark(const NodePtr& node);
  void UpdateRect(const QRect& rect);
  QRect IconRectAt(const NodePtr& node, QPoint delta) const;
  QRect DragOutline(QPoint centre) const;
  void PaintMarks(QPainter& p);
  void RenderFrame();
  void LogNodeStatus(const NodePtr& node);
  void LeftDown(QPoint p, Qt::KeyboardModifiers mods);
  void LeftUp(QPoint p);
  void RightDown(QPoint p);
  void RightUp(QPoint p);
  void ShowContextMenu(QPoint p);
  void EnterPresetMode();
  void LeavePresetMode();
  void LeaveTopologyMode();
  void LoadBackgroundCommand();
  void BlankBackgroundCommand();
  void SavePictureCommand();
  void DeleteNodeCommand();
  void PingNodeCommand();
  bool Withheld(RightBit right) const { return IsWithheld(settings_.rightsMask.load(), right); }

  MonitorEngine& engine_;
  CNetMap& map_;           // the engine's
  AppSettings& settings_;  // the map's
  Clock clock_;
  PainterCanvas canvas_;
  RunScheduler scheduler_;
  QTimer startUpTimer_;  // 1
  QTimer runTimer_;      // 2, 5, 8 through the scheduler
  QTimer overlayTimer_;  // 6
  QImage background_;
  QImage frame_;          // the last drawing of the map, window-sized
  bool mapDirty_ = true;  // frame_ must be drawn again
  int zoom_ = 100;
  QPoint lastScroll_;  // map scroll position the icon rectangles are relative to
  bool mapLoaded_ = false;
  bool presetMode_ = false;
  Qt::CursorShape modeCursor_ = Qt::ArrowCursor;

  // Mouse state.
  QPoint ptClick_;
  NodePtr hitNode_;
  NodePtr keyNode_;
  std::vector<NodePtr> selection_;
  bool group_ = false;
  bool rubber_ = false;
  bool lDown_ = false;
  QPoint rubberStart_, rubberCur_, rubberPrev_;
  QPoint ptDown_, ptMove_;
  QPoint delta_, prevDelta_;
  bool dragOutline_ = false;
  QPoint dragPoint_;
  std::set<NodePtr> marked_;

  NodeFinder finder_;
  NodePtr found_;
  QLineEdit* findBox_ = nullptr;

  NodeCommandHandler nodeCommands_;
  MenuRunner menuRunner_;
  HOSTINFO newNodeTemplate_;
};

}  // namespace corvane
