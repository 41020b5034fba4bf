/*
 * Shows a node map in a scroll area, turns mouse, key and menu input into map changes and engine
 * commands, and feeds the engine's results back into the picture. Node rectangles, hit tests and
 * mouse points are in map pixels relative to the scrolled position, while scroll bars and painting
 * on the viewport use window pixels, so points are converted by zoom_ on the way in and out.
 * Worker results enter through post(), are queued to the view's thread, handled by the engine and
 * followed by a repaint. The picture is cached in frame_ and redrawn when mapDirty_ is set; marks
 * and drag outlines are painted over it. StartUp must run before periodic checks are scheduled,
 * and the destructor unhooks the view from engine and map.
 */
#include "map/ui/view/MeshboardView.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QShortcut>
#include <QToolTip>
#include <QWheelEvent>
#include <chrono>
#include <climits>

#include "engine/EngineRuns.h"
#include "engine/NodeHealth.h"
#include "foundation/DatabaseFiles.h"
#include "foundation/Log.h"
#include "foundation/ProgramFolder.h"
#include "foundation/SteadyClock.h"
#include "map/MapGeometry.h"
#include "map/MapZoom.h"
#include "map/render/MapPainter.h"
#include "map/render/MapPicture.h"
#include "map/render/PictureLoader.h"
#include "map/ui/view/ViewPrompts.h"

namespace corvane {
namespace {

constexpr Qt::CursorShape kDragCursor = Qt::SizeAllCursor;  // cursor 171
constexpr Qt::CursorShape kModeCursor = Qt::CrossCursor;    // cursor 172
constexpr int kStartUpDelayMs = 200;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// c + by within the 32-bit range.
int Moved(int c, int by) {
  // The sum is made in 64 bits and then clamped, so 2147483640 moved by 100 gives 2147483647
  // instead of overflowing.
  return static_cast<int>(std::clamp<int64_t>(int64_t{c} + by, INT32_MIN, INT32_MAX));
}

}  // namespace

// Members are initialised in the order the class declares them, so map_ must be declared before
// settings_, settings_ before canvas_ and clock_ before scheduler_. An empty clock argument
// selects SteadyMs. The scheduler begins with empty hooks and gets its real ones in the body.
CMeshboardView::CMeshboardView(MonitorEngine& engine, QWidget* parent, Clock clock)
    : QAbstractScrollArea(parent),
      engine_(engine),
      map_(engine.Map()),
      settings_(map_.settings()),
      clock_(clock ? std::move(clock) : Clock(SteadyMs)),
      canvas_(QSize(settings_.IconX, settings_.IconY)),
      scheduler_(clock_, RunHooks{}),
      newNodeTemplate_(ZeroHostInfo()) {
  // The lambda reads presetMode_ whenever it is called, so a run that comes due later is judged by
  // the mode of that moment.
  scheduler_ = RunScheduler(clock_, EngineRunHooks(engine_, [this] { return presetMode_; }));

  canvas_.SetScrollSource([this] { return ScrollPosition(); });
  canvas_.SetInvalidateHook([this] { InvalidateMap(); });
  canvas_.SetDeferOutsidePaint(true);
  map_.SetCanvas(&canvas_);
  EngineHooks engineHooks;
  // The end of a run can change what is due next, so the scheduler is told first and the timer is
  // then set from its new answer.
  engineHooks.runEnded = [this](RunKind kind) {
    scheduler_.OnRunEnded(kind);
    RearmRunTimer();
  };
  engineHooks.setOverlayTimer = [this](int ms) { overlayTimer_.start(ms); };
  engine_.SetHooks(std::move(engineHooks));
  engine_.SetSink(this);

  // The three timers fire once per start. A periodic check goes on only because RunDueTimers and
  // the run-ended hook arm runTimer_ again.
  startUpTimer_.setSingleShot(true);
  runTimer_.setSingleShot(true);
  overlayTimer_.setSingleShot(true);
  connect(&runTimer_, &QTimer::timeout, this, [this] { RunDueTimers(); });
  connect(&overlayTimer_, &QTimer::timeout, this, [this] { FireOverlayTimer(); });

  viewport()->setAutoFillBackground(false);
  // Qt does not clear the viewport before painting, so paintEvent has to cover every exposed pixel
  // itself, including the white past the map.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  UpdateScrollRanges();
}

CMeshboardView::~CMeshboardView() {
  startUpTimer_.stop();
  runTimer_.stop();
  overlayTimer_.stop();
  // The engine goes on (its document stops it); from here on nothing of it
  // reaches this view. Messages already queued for it are dropped by Qt.
  engine_.SetSink(nullptr);
  // The hooks hold lambdas that captured this view; replacing them with empty ones keeps the
  // engine from calling into a destroyed object.
  engine_.SetHooks({});
  // The canvas is taken away only while it is still this view's own, so one that was set in its
  // place stays.
  if (map_.Canvas() == &canvas_) map_.SetCanvas(nullptr);
}

// The scroll bars count window pixels; the result is in map pixels. At zoom 50 a bar value of 300
// stands for 600 map pixels.
QPoint CMeshboardView::ScrollPosition() const {
  return QPoint(ToMap(horizontalScrollBar()->value(), zoom_), ToMap(verticalScrollBar()->value(), zoom_));
}

QPoint CMeshboardView::ToMapPoint(QPoint window) const {
  return QPoint(ToMap(window.x(), zoom_), ToMap(window.y(), zoom_));
}

// Uses left + width because QRect::right() is one less. The rectangle comes out slightly too large
// on purpose of coverage: at full zoom, left 10 and width 32 give 10 to 43 inclusive, so rounding
// at other zooms leaves no stale edge.
QRect CMeshboardView::ToWindowRect(const QRect& map) const {
  const QPoint topLeft(ToWindow(map.left(), zoom_), ToWindow(map.top(), zoom_));
  const QPoint end(ToWindow(map.left() + map.width(), zoom_), ToWindow(map.top() + map.height(), zoom_));
  return QRect(topLeft, end).adjusted(0, 0, 1, 1);
}

// Ranges are in window pixels and depend on both zoom and viewport size, so this runs after either
// changes. An area 2000 wide at zoom 50 takes 1000 pixels; with a page of 800 the range is 0 to
// 200. An area smaller than the page gives the range 0 to 0.
void CMeshboardView::UpdateScrollRanges() {
  const QSize page = viewport()->size();
  const int areaW = ToWindow(settings_.MaxAreaWidth, zoom_), areaH = ToWindow(settings_.MaxAreaHeight, zoom_);
  horizontalScrollBar()->setRange(0, std::max(0, areaW - page.width()));
  verticalScrollBar()->setRange(0, std::max(0, areaH - page.height()));
  horizontalScrollBar()->setPageStep(page.width());
  verticalScrollBar()->setPageStep(page.height());
  horizontalScrollBar()->setSingleStep(std::max(1, page.width() / 10));
  verticalScrollBar()->setSingleStep(std::max(1, page.height() / 10));
}

void CMeshboardView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollRanges();
  if (findBox_) findBox_->move(std::max(0, viewport()->width() - findBox_->width() - 8), 8);
}

// Qt calls this when a scroll bar moves. Its deltas are in window pixels and are ignored;
// SyncScroll works out the movement in map pixels from the positions.
void CMeshboardView::scrollContentsBy(int, int) { SyncScroll(); }

// Works from the difference to lastScroll_, so a second call without movement shifts nothing.
// Callers can therefore call it after setValue even when the scroll bar has already triggered it.
void CMeshboardView::SyncScroll() {
  // The icons keep their document positions; the records hold client ones
  // (in map pixels, whatever the zoom). A node not drawn yet has no icon:
  // its client rectangle moves with the contents.
  const QPoint now = ScrollPosition();
  // Old minus new: scrolling right from 100 to 130 gives dx = -30, which moves the contents 30 to
  // the left.
  const int dx = lastScroll_.x() - now.x(), dy = lastScroll_.y() - now.y();
  lastScroll_ = now;
  for (const NodePtr& node : map_.Nodes()) {
    if (node->iconWnd) {
      map_.GetIconRect(node);
      continue;
    }
    RECT32& r = node->rcIcon;
    r = {Moved(r.left, dx), Moved(r.top, dy), Moved(r.right, dx), Moved(r.bottom, dy)};
  }
  InvalidateMap();
}

// ---- start-up and timers ----

void CMeshboardView::StartStartUpTimer(std::function<bool()> open) {
  // Drops the connection of an earlier call, so a second call replaces the open function instead
  // of running both.
  startUpTimer_.disconnect();
  connect(&startUpTimer_, &QTimer::timeout, this, [this, open = std::move(open)] { StartUp(open); });
  startUpTimer_.start(kStartUpDelayMs);
}

// Starts the engine, then opens the map, then loads the background and arms the scheduler. After a
// failed open no check is scheduled, but the engine has been started and startUpFinished(false) is
// still emitted.
bool CMeshboardView::StartUp(const std::function<bool()>& open) {
  // A direct call before the timer fires cancels it, so the sequence is not run a second time by
  // the timer.
  startUpTimer_.stop();
  // The screen y of the view's lower edge; the engine receives half of it.
  const int bottom = mapToGlobal(QPoint(0, height())).y();
  engine_.StartEngine(bottom / 2);
  // An empty function means there is nothing to read, and the map counts as loaded.
  mapLoaded_ = open ? open() : true;
  if (mapLoaded_) {
    LoadBackground();
    scheduler_.Arm();
    RearmRunTimer();
  }
  InvalidateMap();
  emit startUpFinished(mapLoaded_);
  return mapLoaded_;
}

// Sets the single timer to the earliest due time the scheduler reports, or stops it when nothing
// is scheduled. It must follow each change of the schedule.
void CMeshboardView::RearmRunTimer() {
  auto next = scheduler_.NextDue();
  if (!next) {
    runTimer_.stop();
    return;
  }
  // An overdue time gives a zero wait: due at 5000 with the clock at 5200 is -200, clamped to 0. A
  // wait beyond INT_MAX fires early, and RunDueTimers then simply arms the timer again.
  const int64_t wait = std::clamp<int64_t>(*next - clock_(), 0, INT_MAX);
  runTimer_.start(static_cast<int>(wait));
}

void CMeshboardView::RunDueTimers() {
  scheduler_.RunDue();
  RearmRunTimer();
}

void CMeshboardView::FireOverlayTimer() {
  // Stopped before the engine is called, so that a restart made through the setOverlayTimer hook
  // inside that call is not cancelled.
  overlayTimer_.stop();
  engine_.OnOverlayTimer();
  InvalidateMap();
}

void CMeshboardView::onReschedule(int param) {
  if (param != 203) return;
  scheduler_.Reschedule();
  RearmRunTimer();
  InvalidateMap();
}

// Packs a result and returns without touching the map. The engine handles it later, from the event
// loop of the view's thread, so map and widgets are changed only there on this path.
void CMeshboardView::post(int code, NodePtr node, std::unique_ptr<HopRecord> hop, int rtt) {
  // The message owns the hop through a unique_ptr and cannot be copied; the shared_ptr lets the
  // lambda that carries it be copied.
  auto message = std::make_shared<MonitorMessage>();
  message->code = code;
  message->node = std::move(node);
  message->hop = std::move(hop);
  message->rtt = rtt;
  QMetaObject::invokeMethod(
      this,
      [this, message] {
        engine_.HandleResult(*message);
        InvalidateMap();
        // Emitted after HandleResult, so listeners see the result already applied. Codes below
        // kCodeAttempt cause a repaint but no signal.
        if (message->code >= kCodeAttempt) emit checkResultsChanged();
      },
      Qt::QueuedConnection);
}

// ---- background ----

bool CMeshboardView::LoadBackground() {
  // Returns false both for a map without a background and for a picture that cannot be loaded. In
  // both cases background_ becomes a null image, so the previous picture does not stay on view.
  const std::string file = map_.Background();
  if (file.empty()) {
    background_ = QImage();
    MB_TRACE(true, "背景文件为空");
    return false;
  }
  const std::string path = InProgramFolder(ResolveStoredPath(file));
  int w = 0, h = 0;
  if (LoadPicture(path, &background_, w, h, QSize(settings_.MaxAreaWidth, settings_.MaxAreaHeight))) {
    MB_TRACE(true, "加载背景图片成功: %s", file.c_str());
    InvalidateMap();
    return true;
  }
  background_ = QImage();
  MB_ERROR(true, "加载背景图片失败: %s", file.c_str());
  InvalidateMap();
  return false;
}

// Copies the chosen picture into the bg folder and makes the map refer to that copy, so the map
// does not depend on where the file was picked. The old background stays when the user cancels.
void CMeshboardView::LoadBackgroundCommand() {
  if (Withheld(kDenyModifyNode)) {
    Prompts().information(this, kNoModifyRight);
    return;
  }
  const QString chosen =
      Prompts().openFile(this, "JPEG Files(*.jpg);;BMP Files(*.bmp)", Q(map_.Background()));
  if (chosen.isEmpty()) return;
  // Tested before the file is opened or copied: closing a descriptor of a database this process
  // has open would drop its SQLite locks.
  if (RefuseHeldDatabaseFile(chosen.toStdString())) {
    MB_ERROR(true, "加载背景图片失败: %s", chosen.toStdString().c_str());
    return;
  }
  // "bg/" is appended directly, so programFolder has to end with a separator.
  const QString folder = Q(settings_.programFolder) + "bg/";
  const QString target = folder + QFileInfo(chosen).fileName();
  // canonicalFilePath() is empty for a missing file, so the existence test is needed for a true
  // match. When the user picks the file already in the bg folder, the copy is skipped; otherwise
  // the remove below would delete the very file to be copied.
  const bool same = QFileInfo(chosen).canonicalFilePath() == QFileInfo(target).canonicalFilePath() &&
                    QFileInfo::exists(target);
  if (!same) {
    QDir().mkpath(folder);
    // QFile::copy refuses to overwrite, so a file of the same name has to go first.
    QFile::remove(target);
    if (!QFile::copy(chosen, target)) {
      MB_SYSTEM(true, "拷贝文件失败: %s --> %s", chosen.toStdString().c_str(), target.toStdString().c_str());
      return;
    }
  }
  map_.SetBackground(target.toStdString());
  LoadBackground();
  InvalidateMap();
}

void CMeshboardView::BlankBackgroundCommand() {
  if (Withheld(kDenyModifyNode)) {
    Prompts().information(this, kNoModifyRight);
    return;
  }
  map_.SetBackground("");
  // With an empty name LoadBackground takes its empty branch, which clears the cached picture.
  LoadBackground();
  InvalidateMap();
}

// ---- "另存为图片" ----

bool CMeshboardView::SaveMapPictureTo(const std::string& path) {
  // The source only points at the live map and background, which is enough for the duration of the
  // call. The scroll position goes along because node rectangles are relative to it.
  MapPictureSource source;
  source.map = &map_;
  source.background = &background_;
  source.scroll = ScrollPosition();
  source.overlay = engine_.CheckOverlay();
  if (SaveMapPicture(source, path)) {
    Prompts().information(this, QString("图片保存到: %1").arg(Q(path)));
    return true;
  }
  Prompts().warning(this, "保存图片失败.");
  return false;
}

void CMeshboardView::SavePictureCommand() {
  const QString chosen = Prompts().saveFile(this, "Bmp Files(*.bmp)");
  if (chosen.isEmpty()) return;
  SaveMapPictureTo(WithBmpExtension(chosen.toStdString()));
}

// ---- commands ----

ViewFlags CMeshboardView::Flags() const {
  ViewFlags f;
  f.P = presetMode_;
  f.S = engine_.runFlags.routeBusy != 0;
  f.C = engine_.runFlags.checkBusy != 0;
  f.T = map_.TopologyMode();
  f.V = map_.ShowTopology();
  f.H = map_.ShowHistory();
  return f;
}

// View commands depend on the current modes and busy flags. Other ids depend on the node under the
// last click, on its lock and on whether a node command handler is installed; hitNode_ may be null
// here.
bool CMeshboardView::IsCommandEnabled(int id) const {
  if (IsViewCommand(id)) return IsViewCommandEnabled(id, Flags());
  return IsNodeMenuItemEnabled(id, hitNode_ != nullptr, hitNode_ && hitNode_->bLocked,
                               nodeCommands_ != nullptr);
}

void CMeshboardView::SetModeCursor(Qt::CursorShape shape) {
  modeCursor_ = shape;
  // The arrow is set by removing the viewport's own cursor, which brings back the inherited one.
  if (shape == Qt::ArrowCursor)
    viewport()->unsetCursor();
  else
    viewport()->setCursor(shape);
}

void CMeshboardView::EnterPresetMode() {
  presetMode_ = true;
  SetModeCursor(kModeCursor);
  map_.EnterPresetMode();
  InvalidateMap();
}

void CMeshboardView::LeavePresetMode() {
  presetMode_ = false;
  SetModeCursor(Qt::ArrowCursor);
  map_.LeavePresetMode();
  InvalidateMap();
}

void CMeshboardView::LeaveTopologyMode() {
  map_.LeaveTopologyMode();
  SetModeCursor(Qt::ArrowCursor);
  InvalidateMap();
}

// A view command that is disabled in the current state is dropped here, whichever menu, button or
// key sent it. Other ids reach OnNodeCommand without this test.
void CMeshboardView::OnCommand(int id) {
  if (IsViewCommand(id) && !IsCommandEnabled(id)) return;
  switch (id) {
    case ID_CHECK_NETWORK:
    case ID_TB_CHECK_NETWORK:
      engine_.StartNetworkCheck();
      break;
    case ID_SCAN_ROUTE:
    case ID_TB_SCAN_ROUTE:
      engine_.StartRouteScan();
      break;
    case ID_STOP_SCAN:
    case ID_TB_STOP_SCAN:
      engine_.StopScan();
      break;
    case ID_LOAD_BACKGROUND:
    case ID_TB_LOAD_BACKGROUND:
      LoadBackgroundCommand();
      break;
    case ID_BLANK_BACKGROUND:
      BlankBackgroundCommand();
      break;
    case ID_CLEAR_LINES:
    case ID_TB_CLEAR_LINES:
      engine_.ClearLines();
      break;
    case ID_PRESET_PATH:
      EnterPresetMode();
      break;
    case ID_PRESET_DONE:
      LeavePresetMode();
      break;
    case ID_CONVERT_PATH:
      // While a preset path is being clicked the command ends that mode; otherwise it copies the
      // current path to the preset one.
      if (presetMode_)
        LeavePresetMode();
      else
        map_.CopyCurrentToPreset();
      break;
    case ID_CLEAR_PATH:
      engine_.ClearPath();
      break;
    case ID_HISTORY_PATH:
      engine_.ToggleHistory();
      break;
    case ID_CLEAR_HISTORY:
      engine_.ClearHistory();
      break;
    case ID_DRAW_TOPOLOGY:
    case ID_TB_DRAW_TOPOLOGY:
      // The cursor changes only when the map agrees to enter the mode.
      if (map_.EnterTopologyMode()) SetModeCursor(kModeCursor);
      break;
    case ID_TOPOLOGY_DONE:
      LeaveTopologyMode();
      break;
    case ID_TB_END_MODE:
      // One button ends either mode; preset mode is tested first.
      if (presetMode_)
        LeavePresetMode();
      else
        LeaveTopologyMode();
      break;
    case ID_SHOW_TOPOLOGY:
      map_.SetShowTopology(true);
      InvalidateMap();
      break;
    case ID_HIDE_TOPOLOGY:
      map_.SetShowTopology(false);
      InvalidateMap();
      break;
    case ID_CLEAR_TOPOLOGY:
      map_.ClearTopologyCommand();
      break;
    case ID_SAVE_PICTURE:
      SavePictureCommand();
      break;
    case ID_HELP_FILE:
      emit helpRequested();
      break;
    default:
      OnNodeCommand(id);
      break;
  }
  InvalidateMap();
}

void CMeshboardView::DeleteNodeCommand() {
  if (Withheld(kDenyDeleteNode)) {
    Prompts().information(this, kNoDeleteRight);
    InvalidateMap();
    return;
  }
  // A copy, because hitNode_ is cleared below while the node is still needed for the map call.
  const NodePtr node = hitNode_;
  if (!node || node->bLocked || map_.IsLocalNode(node) || node->nType == kNodeTypeLocal) {
    MB_TRACE(true, "请先选择节点");
    return;
  }
  if (!Prompts().question(this, "真的要删除该节点么？")) return;
  // The selection, the mark and the arrow-key node are released before the map deletes the node;
  // otherwise outlines and key moves would go on using it.
  std::erase(selection_, node);
  marked_.erase(node);
  if (keyNode_ == node) keyNode_ = nullptr;
  hitNode_ = nullptr;
  map_.DeleteNode(node);
}

// The local node is refused, as in deletion, but a locked node is accepted.
void CMeshboardView::PingNodeCommand() {
  const NodePtr node = hitNode_;
  if (!node || map_.IsLocalNode(node) || node->nType == kNodeTypeLocal) {
    MB_TRACE(true, "请先选择节点");
    return;
  }
  engine_.StartHostCheck(node);
}

void CMeshboardView::OnNodeCommand(int id) {
  switch (id) {
    case ID_NODE_DELETE:
      DeleteNodeCommand();
      break;
    case ID_NODE_PING:
      PingNodeCommand();
      break;
    case ID_NODE_DELETE_LINKS:
      map_.DeleteNodeLinksCommand(hitNode_);
      break;
    case ID_NODE_ASSET_ADD:
    case ID_NODE_ASSET_INFO:
      break;
    default:
      // Remaining ids go to the installed handler with the node, which may be null, and the last
      // click in map pixels.
      if (nodeCommands_) nodeCommands_(id, hitNode_, ptClick_);
      break;
  }
  InvalidateMap();
}

// ---- drawing ----

void CMeshboardView::UpdateRect(const QRect& rect) {
  // Repaints part of the window from the cached frame_, without redrawing the map. Use it for
  // marks and outlines; a change of the map itself needs InvalidateMap.
  viewport()->update(ToWindowRect(rect).adjusted(-2, -2, 2, 2));
}

// Marks the cached drawing as stale and asks for a paint. Qt merges pending updates, so several
// calls in one handler cost one redraw.
void CMeshboardView::InvalidateMap() {
  mapDirty_ = true;
  viewport()->update();
}

void CMeshboardView::Mark(const NodePtr& node) {
  if (!node) return;
  marked_.insert(node);
  // PaintMarks draws a frame 2 wide around the icon grown by 2; growing by 3 here covers its outer
  // edge.
  UpdateRect(ToQRect(Grown(node->rcIcon, 3)));
}

void CMeshboardView::Unmark(const NodePtr& node) {
  if (!node || !marked_.erase(node)) return;
  UpdateRect(ToQRect(Grown(node->rcIcon, 3)));
}

QRect CMeshboardView::IconRectAt(const NodePtr& node, QPoint delta) const {
  return ToQRect(node->rcIcon).translated(delta);  // bounded first: no overflow
}

QRect CMeshboardView::DragOutline(QPoint centre) const {
  const int w = settings_.IconX, h = settings_.IconY;
  return QRect(centre.x() - w / 2, centre.y() - h / 2, w, h);
}

// Draws the map at full size into frame_, whatever the zoom; paintEvent does the scaling. The
// check overlay is part of this drawing, the selection marks are not.
void CMeshboardView::RenderFrame() {
  frame_.fill(Qt::white);
  QPainter p(&frame_);
  MapPaintOptions o;
  o.background = &background_;
  o.scroll = ScrollPosition();
  o.grid = settings_.IsShowGrid != 0;
  o.area = QSize(settings_.MaxAreaWidth, settings_.MaxAreaHeight);
  o.drawOverlay = [this] { engine_.DrawCheckOverlay(); };
  PaintMap(map_, canvas_, p, o);
}

void CMeshboardView::paintEvent(QPaintEvent* event) {
  // The drawing is made in map pixels; zoomed, it is scaled into the
  // window. Past the area there is nothing to draw, which bounds the
  // drawing when zoomed out.
  const QSize window = viewport()->size();
  // In map pixels, with one more for a partly visible last pixel. A window 800 wide at zoom 50
  // needs 1601, unless the area limit is smaller.
  const QSize size(std::min(ToMap(window.width(), zoom_) + 1, settings_.MaxAreaWidth + 1),
                   std::min(ToMap(window.height(), zoom_) + 1, settings_.MaxAreaHeight + 1));
  // A new image has undefined contents, so a changed size forces a redraw.
  if (frame_.size() != size) {
    frame_ = QImage(size, QImage::Format_RGB32);
    mapDirty_ = true;
  }
  if (mapDirty_) {
    // Cleared before drawing, so an invalidation raised while the frame is drawn survives for the
    // next paint.
    mapDirty_ = false;
    RenderFrame();
  }
  QPainter p(viewport());
  if (zoom_ == kFullZoom) {
    // A window wider or taller than the area shows white past it.
    if (!frame_.rect().contains(event->rect())) p.fillRect(event->rect(), Qt::white);
    p.drawImage(event->rect(), frame_, event->rect());
  } else {
    p.fillRect(event->rect(), Qt::white);
    const qreal scale = zoom_ / 100.0;
    p.scale(scale, scale);
    // Smoothing is used only when shrinking; enlarged pixels keep hard edges.
    p.setRenderHint(QPainter::SmoothPixmapTransform, zoom_ < kFullZoom);
    p.drawImage(QPoint(0, 0), frame_);
  }
  // Transient marks and mouse feedback lie over the drawing, not in it.
  canvas_.PaintDeferred(p);
  // The painter still carries the zoom scale, so PaintMarks can use map pixels throughout.
  PaintMarks(p);
}

void CMeshboardView::PaintMarks(QPainter& p) {
  for (const NodePtr& node : marked_) PaintFrame(p, Grown(node->rcIcon, 2), kMarkColour, 2);
  // Rubber band and drag outlines: dotted and inverting, as XOR marks are.
  QPen pen(Qt::white);
  // A cosmetic pen keeps its width in window pixels at every zoom.
  pen.setCosmetic(true);
  pen.setDashPattern({3, 3});
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  // XOR with white inverts what lies below, so the outlines show on light and dark backgrounds
  // alike.
  p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  if (rubber_ && lDown_) p.drawRect(QRect(rubberStart_, rubberCur_).normalized());
  if (group_ && lDown_)
    for (const NodePtr& node : selection_) p.drawRect(IconRectAt(node, delta_));
  if (dragOutline_) p.drawRect(DragOutline(dragPoint_));
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// ---- mouse and keys ----

void CMeshboardView::LogNodeStatus(const NodePtr& node) {
  const std::string addresses = AddressListText(*node);
  const std::string name = GetText(node->szName);
  const std::string location = GetText(node->szLocation);
  const std::string description = GetText(node->szDescription);
  std::string other;
  // The extra text is added only when it is longer than one unit; an empty or single-character
  // entry is left out.
  if (GbkView(node->szOtherInfo).size() > 1) other = "(" + GetText(node->szOtherInfo) + ")";
  MB_TRACE(true, "地址:%s | 名称:%s | 响应时间:%d ms | 设备位置:%s | 设备信息:%s%s", addresses.c_str(),
           name.c_str(), node->nRtt, location.c_str(), description.c_str(), other.c_str());
}

// Shift starts a rubber band and drops the old selection. Without it, a press while a group exists
// starts dragging that group, wherever the press lands. Otherwise the node under the mouse becomes
// hitNode_.
void CMeshboardView::LeftDown(QPoint p, Qt::KeyboardModifiers mods) {
  // The mark left by a search lasts until the next left press.
  if (found_) Unmark(std::exchange(found_, nullptr));
  ptDown_ = p;
  lDown_ = true;
  if (mods & Qt::ShiftModifier) {
    for (const NodePtr& node : selection_) Unmark(node);
    selection_.clear();
    group_ = false;
    rubber_ = true;
    rubberStart_ = rubberCur_ = rubberPrev_ = p;
    return;
  }
  if (group_) return;
  hitNode_ = map_.HitTest(p.x(), p.y());
  if (hitNode_) {
    Mark(hitNode_);
    // Ctrl makes the node the one the arrow keys move. A plain click on a node keeps the earlier
    // choice, and a click on empty map clears it.
    if (mods & Qt::ControlModifier) keyNode_ = hitNode_;
  } else {
    keyNode_ = nullptr;
  }
  if (!presetMode_ && !map_.TopologyMode() && hitNode_) {
    LogNodeStatus(hitNode_);
    if (!hitNode_->bLocked) SetModeCursor(kDragCursor);
  }
}

void CMeshboardView::mousePressEvent(QMouseEvent* event) {
  const QPoint p = ToMapPoint(event->position().toPoint());
  if (event->button() == Qt::LeftButton)
    LeftDown(p, event->modifiers());
  else if (event->button() == Qt::RightButton)
    RightDown(p);
}

void CMeshboardView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = ToMapPoint(event->position().toPoint());
  ptMove_ = p;
  const QPoint offset = p - ptDown_;
  if (rubber_ && lDown_) {
    rubberPrev_ = rubberCur_;
    rubberCur_ = p;
    // Both the previous and the new band are repainted; without the first, the old outline would
    // stay on screen.
    UpdateRect(QRect(rubberStart_, rubberPrev_).normalized().adjusted(-1, -1, 1, 1));
    UpdateRect(QRect(rubberStart_, rubberCur_).normalized().adjusted(-1, -1, 1, 1));
    return;
  }
  if (group_ && lDown_) {
    // One rectangle around the old and new outlines: repainting it is a
    // copy of the last drawing, cheaper than a region of hundreds of parts.
    QRect dirty;
    for (const NodePtr& node : selection_) {
      dirty |= IconRectAt(node, prevDelta_);
      dirty |= IconRectAt(node, offset);
    }
    // Only the offset changes during the drag. PaintMarks draws the outlines from it, and the
    // nodes move in LeftUp.
    delta_ = offset;
    prevDelta_ = offset;
    UpdateRect(dirty.adjusted(-1, -1, 1, 1));
    return;
  }
  if (hitNode_ && !presetMode_ && !map_.TopologyMode() && !hitNode_->bLocked && lDown_) {
    if (dragOutline_) UpdateRect(DragOutline(dragPoint_).adjusted(-1, -1, 1, 1));
    dragOutline_ = true;
    dragPoint_ = p;
    UpdateRect(DragOutline(dragPoint_).adjusted(-1, -1, 1, 1));
  }
}

// Ends one of three gestures: a rubber band, which turns the nodes inside it into a group; a click
// or drag of one node; or the drag of a group.
void CMeshboardView::LeftUp(QPoint p) {
  lDown_ = false;
  InvalidateMap();
  if (rubber_) {
    UpdateRect(QRect(rubberStart_, rubberCur_).normalized().adjusted(-1, -1, 1, 1));
    selection_.clear();
    map_.SelectInRect(rubberStart_.x(), rubberStart_.y(), p.x(), p.y(), selection_);
    for (const NodePtr& node : selection_) Mark(node);
    // An empty band leaves no group, so the next press works on single nodes again.
    group_ = !selection_.empty();
    rubber_ = false;
    return;
  }
  if (!group_) {
    if (dragOutline_) UpdateRect(DragOutline(dragPoint_).adjusted(-1, -1, 1, 1));
    dragOutline_ = false;
    Unmark(hitNode_);
    // Read once, so that picking a link node below cannot change which branch this release takes.
    const bool topology = map_.TopologyMode();
    if (!presetMode_ && !topology) SetModeCursor(Qt::ArrowCursor);
    if (topology && hitNode_) {
      map_.PickLinkNode(hitNode_);
      InvalidateMap();
    }
    if (!presetMode_ && !topology) {
      // MoveHost takes the new icon centre. Without the p != ptDown_ test a mere click near an
      // icon's edge would shift the icon to centre it on the mouse.
      if (hitNode_ && !hitNode_->bLocked && p != ptDown_) map_.MoveHost(hitNode_, p.x(), p.y());
    } else if (presetMode_) {
      map_.AddClickedNode(p.x(), p.y());
    }
    hitNode_ = nullptr;
    return;
  }
  const QPoint offset = p - ptDown_;
  const int iconX = settings_.IconX, iconY = settings_.IconY;
  for (const NodePtr& node : selection_) {
    Unmark(node);
    const MapPoint c = IconCentre(node->rcIcon, iconX, iconY);
    // Every node gets the same offset, which keeps the arrangement: a centre at (100, 80) dragged
    // by (30, -10) goes to (130, 70).
    map_.MoveHost(node, Moved(c.x, offset.x()), Moved(c.y, offset.y()));
  }
  // A group lasts for one drag. Clearing the offsets makes the next group's outlines start on
  // their icons.
  selection_.clear();
  group_ = false;
  delta_ = prevDelta_ = QPoint();
  InvalidateMap();
}

void CMeshboardView::RightDown(QPoint p) {
  NodePtr hit = map_.HitTest(p.x(), p.y());
  // The local node gets no context menu; RightUp tests for it again.
  if (hit && map_.IsLocalNode(hit)) {
    hitNode_ = nullptr;
    return;
  }
  ptClick_ = p;
  hitNode_ = hit;
  if (hit) Mark(hit);
}

void CMeshboardView::RightUp(QPoint p) {
  Unmark(hitNode_);
  // No menu opens during a route scan, so node commands cannot be chosen from it meanwhile.
  if (engine_.runFlags.routeBusy != 0) {
    hitNode_ = nullptr;
    MB_TRACE(true, "正在进行路由扫描，请稍后操作");
    return;
  }
  // Tested again at the release point, since the mouse may have left the node pressed on. On empty
  // map hitNode_ is null and the menu still opens.
  NodePtr hit = map_.HitTest(p.x(), p.y());
  if (hit && map_.IsLocalNode(hit)) return;
  hitNode_ = hit;
  ShowContextMenu(p);
}

void CMeshboardView::ShowContextMenu(QPoint p) {
  QMenu menu(this);
  int count = 0;
  const NodeMenuItem* items = NodeMenuItems(count);
  for (int i = 0; i < count; ++i) {
    // An id of 0 in the table stands for a separator.
    if (items[i].id == 0) {
      menu.addSeparator();
      continue;
    }
    QAction* action = menu.addAction(QString::fromUtf8(items[i].text));
    action->setData(items[i].id);
    action->setEnabled(IsCommandEnabled(items[i].id));
  }
  const QPoint global = viewport()->mapToGlobal(ToWindowRect(QRect(p, QSize(1, 1))).topLeft());
  // An installed menuRunner_ takes the place of the modal menu. It could return a disabled action,
  // hence the isEnabled test below.
  QAction* chosen = menuRunner_ ? menuRunner_(menu, global) : menu.exec(global);
  if (chosen && chosen->isEnabled()) OnNodeCommand(chosen->data().toInt());
}

void CMeshboardView::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint p = ToMapPoint(event->position().toPoint());
  if (event->button() == Qt::LeftButton)
    LeftUp(p);
  else if (event->button() == Qt::RightButton)
    RightUp(p);
}

void CMeshboardView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint p = ToMapPoint(event->position().toPoint());
  NodePtr hit = map_.HitTest(p.x(), p.y());
  ptClick_ = p;
  if (hit && nodeCommands_) nodeCommands_(ID_NODE_INFO, hit, p);
}

void CMeshboardView::keyPressEvent(QKeyEvent* event) {
  int dx = 0, dy = 0;
  switch (event->key()) {
    case Qt::Key_Left:
      dx = -1;
      break;
    case Qt::Key_Up:
      dy = -1;
      break;
    case Qt::Key_Right:
      dx = 1;
      break;
    case Qt::Key_Down:
      dy = 1;
      break;
    default:
      QAbstractScrollArea::keyPressEvent(event);
      return;
  }
  // Arrow keys are consumed here even when no node can move, so they do not scroll the map.
  event->accept();
  if (presetMode_ || map_.TopologyMode()) return;
  InvalidateMap();
  // A group takes precedence over the single key node. The list is a copy, so moving nodes does
  // not disturb the selection.
  std::vector<NodePtr> nodes = group_ ? selection_ : std::vector<NodePtr>{};
  if (!group_ && keyNode_) nodes.push_back(keyNode_);
  const int iconX = settings_.IconX, iconY = settings_.IconY;
  for (const NodePtr& node : nodes) {
    const MapPoint c = IconCentre(node->rcIcon, iconX, iconY);
    const int64_t cx = int64_t{c.x} + dx, cy = int64_t{c.y} + dy;
    // Keeps the whole icon inside the area. With icons 32 wide and an area of 2000, centres from
    // 17 to 1984 are accepted. Each node is tested by itself, so one at the edge stays while the
    // others move.
    if (cx <= iconX / 2 || cx > settings_.MaxAreaWidth - iconX / 2) continue;
    if (cy <= iconY / 2 || cy > settings_.MaxAreaHeight - iconY / 2) continue;
    map_.MoveHost(node, static_cast<int>(cx), static_cast<int>(cy));
  }
}

// ---- zoom ----

void CMeshboardView::SetZoom(int percent, std::optional<QPoint> anchor) {
  percent = ClampZoom(percent);
  if (percent == zoom_) return;
  const QPoint at = anchor.value_or(viewport()->rect().center());
  // The map point under the anchor, taken with the old zoom and so before zoom_ changes. From zoom
  // 100, scroll 400 and anchor 200 it is 600; at zoom 200 the bar is set to 1200 - 200 = 1000,
  // which puts 600 back under the anchor.
  const QPoint mapAt = ScrollPosition() + ToMapPoint(at);
  zoom_ = percent;
  // The ranges must grow before the values are set, or setValue would clamp to the old maximum.
  UpdateScrollRanges();
  horizontalScrollBar()->setValue(ToWindow(mapAt.x(), zoom_) - at.x());
  verticalScrollBar()->setValue(ToWindow(mapAt.y(), zoom_) - at.y());
  SyncScroll();  // the scroll position in map pixels changed with the zoom
  InvalidateMap();
  emit zoomChanged(zoom_);
}

void CMeshboardView::ZoomIn() { SetZoom(corvane::ZoomIn(zoom_)); }

void CMeshboardView::ZoomOut() { SetZoom(corvane::ZoomOut(zoom_)); }

void CMeshboardView::ZoomToFit() {
  constexpr int kMargin = 20;
  QRect box;
  const QPoint scroll = ScrollPosition();
  // Adding the scroll position turns client rectangles into positions on the map, which stay valid
  // when SetZoom scrolls.
  for (const NodePtr& node : map_.Nodes()) box |= ToQRect(node->rcIcon).translated(scroll);
  if (box.isEmpty()) {
    SetZoom(kFullZoom);
    return;
  }
  box.adjust(-kMargin, -kMargin, kMargin, kMargin);
  SetZoom(FitZoom(viewport()->width(), viewport()->height(), box.width(), box.height()));
  // SetZoom returns early when the zoom is unchanged and otherwise keeps the centre, so the corner
  // of the box is scrolled to here in either case.
  horizontalScrollBar()->setValue(ToWindow(box.left(), zoom_));
  verticalScrollBar()->setValue(ToWindow(box.top(), zoom_));
  SyncScroll();
  InvalidateMap();
}

void CMeshboardView::wheelEvent(QWheelEvent* event) {
  if (!(event->modifiers() & Qt::ControlModifier)) {
    QAbstractScrollArea::wheelEvent(event);
    return;
  }
  // Only the sign counts: one event is one zoom step, and a purely horizontal turn gives 0 and
  // does nothing. The mouse position is the anchor, so the point under it stays put.
  const int steps = event->angleDelta().y();
  if (steps != 0)
    SetZoom(steps > 0 ? corvane::ZoomIn(zoom_) : corvane::ZoomOut(zoom_), event->position().toPoint());
  event->accept();
}

// ---- tooltip ----

bool CMeshboardView::viewportEvent(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QAbstractScrollArea::viewportEvent(event);
  auto* help = static_cast<QHelpEvent*>(event);
  const QPoint p = ToMapPoint(help->pos());
  if (const NodePtr node = map_.HitTest(p.x(), p.y()))
    QToolTip::showText(help->globalPos(), Q(NodeTooltipText(*node)), viewport());
  else
    QToolTip::hideText();
  return true;
}

// ---- find ----

void CMeshboardView::OpenFind() {
  // The box is made on first use and then kept, so its last text is still there, selected, when it
  // opens again.
  if (!findBox_) {
    findBox_ = new QLineEdit(this);
    findBox_->setObjectName("findBox");
    findBox_->setPlaceholderText(QStringLiteral("查找节点: 名称或地址"));
    findBox_->setClearButtonEnabled(true);
    findBox_->resize(240, findBox_->sizeHint().height());
    connect(findBox_, &QLineEdit::returnPressed, this, [this] { FindNext(findBox_->text()); });
    // The widget context limits Escape to the time the box has the focus. Closing returns the
    // focus to the view, so the arrow keys work on nodes again.
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), findBox_, nullptr, nullptr, Qt::WidgetShortcut);
    connect(close, &QShortcut::activated, this, [this] {
      findBox_->hide();
      setFocus();
    });
  }
  findBox_->move(std::max(0, viewport()->width() - findBox_->width() - 8), 8);
  findBox_->show();
  findBox_->raise();
  findBox_->setFocus();
  findBox_->selectAll();
}

bool CMeshboardView::FindNext(const QString& text) {
  const std::string wanted = text.toStdString();
  // The text is set only when it differs, so pressing Enter repeatedly continues the same search
  // instead of setting it anew.
  if (wanted != finder_.Text()) finder_.SetText(wanted);
  const NodePtr node = finder_.Next(map_.Nodes());
  if (!node) {
    MB_TRACE(true, "没有找到节点: %s", wanted.c_str());
    return false;
  }
  ShowNode(node);
  return true;
}

bool CMeshboardView::FindAgain() {
  // With nothing searched for yet, the box opens and false tells the caller that no node was
  // shown.
  if (finder_.Text().empty()) {
    OpenFind();
    return false;
  }
  return FindNext(QString::fromStdString(finder_.Text()));
}

void CMeshboardView::ShowNode(const NodePtr& node) {
  const MapPoint c = IconCentre(node->rcIcon, settings_.IconX, settings_.IconY);
  // Client centre plus scroll gives the position on the map. At full zoom, 1000 in a viewport 800
  // wide sets the bar to 600; near the edges the bar clamps and the node is shown off centre.
  const QPoint mapCentre = ScrollPosition() + QPoint(c.x, c.y);
  horizontalScrollBar()->setValue(ToWindow(mapCentre.x(), zoom_) - viewport()->width() / 2);
  verticalScrollBar()->setValue(ToWindow(mapCentre.y(), zoom_) - viewport()->height() / 2);
  SyncScroll();
  // The old mark goes before the new one is set, so finding the same node twice leaves it marked.
  // The found node also becomes the one the arrow keys move.
  if (found_) Unmark(found_);
  found_ = node;
  keyNode_ = node;
  Mark(node);
  LogNodeStatus(node);
  InvalidateMap();
}

}  // namespace corvane
