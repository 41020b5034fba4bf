// MapCanvas on a QPainter: the drawing surface of the map view, the
// "另存为图片" picture and `mbtool map picture`. Between Begin and End the
// calls draw on the painter. Outside a paint (a message handler marks a node
// being checked, draws a check line or a new label) an icon is still made,
// the owner is asked to repaint, and with deferral on the drawing is kept as
// a transient mark that the next paint draws last and then forgets (the
// next repaint removes it, as a mark drawn straight on a window would be).
//
// Threads: UI thread only.
#pragma once

#include <QPainter>
#include <QPoint>
#include <QSize>
#include <functional>
#include <memory>
#include <vector>

#include "map/render/FastSurface.h"
#include "map/MapCanvas.h"
#include "map/render/PaintedIcon.h"

namespace corvane {

class PainterCanvas : public MapCanvas {
 public:
  explicit PainterCanvas(QSize iconSize);
  ~PainterCanvas() override;
  PainterCanvas(const PainterCanvas&) = delete;
  PainterCanvas& operator=(const PainterCanvas&) = delete;

  // The view's scroll position (document = client + scroll); none: (0, 0).
  void SetScrollSource(std::function<QPoint()> scroll);
  // Called by Invalidate() and by drawing outside a paint.
  void SetInvalidateHook(std::function<void()> hook) { invalidate_ = std::move(hook); }
  QSize IconSize() const { return context_->iconSize; }
  void SetIconSize(QSize size) { context_->iconSize = size; }

  // The painter's state (transform, clip) stays as it is until End.
  void Begin(QPainter* painter) {
    painter_ = painter;
    fast_ = FastSurface(painter);
  }
  void End() {
    painter_ = nullptr;
    fast_ = FastSurface();
  }
  QPainter* Painter() const { return painter_; }
  // Draws `image` at `at` on the painter (by copy where the surface allows).
  void DrawImage(QPoint at, const QImage& image);
  // Icons made while this canvas draws come from `maker` (the view's
  // canvas, when a picture is drawn from a view's map): they live on with
  // the map and must follow the view's scrolling.
  void SetIconMaker(MapCanvas* maker) { iconMaker_ = maker; }
  // Keep drawing made outside a paint for the next paint (the view).
  void SetDeferOutsidePaint(bool on) { defer_ = on; }
  // Draws the kept marks on `p` and forgets them.
  void PaintDeferred(QPainter& p);
  size_t DeferredCount() const { return deferred_.size(); }
  // While set, texts are not drawn (the paths of the exported picture carry
  // no hop numbers).
  void SetTextSuppressed(bool on) { textSuppressed_ = on; }

  std::unique_ptr<NodeIcon> CreateIcon(int controlId, const RECT32& rect, PictureKind kind) override;
  void DrawText(int x, int y, std::string_view utf8, LabelFont font, std::optional<Colour> colour) override;
  void DrawFrame(const RECT32& rect, Colour colour, int width) override;
  void DrawLine(int x1, int y1, int x2, int y2, PenStyle style, int width, Colour colour) override;
  void Invalidate() override;
  void ScrollPosition(int& x, int& y) const override;

 private:
  std::shared_ptr<IconContext> context_;
  std::function<void()> invalidate_;
  QPainter* painter_ = nullptr;
  FastSurface fast_;
  bool textSuppressed_ = false;
  bool defer_ = false;
  MapCanvas* iconMaker_ = nullptr;
  std::vector<std::function<void(QPainter&)>> deferred_;
  bool Outside(std::function<void(QPainter&)> mark);
};

// `rect` with every side clamped to +-2^20: far beyond any picture, so what
// is drawn stays the same while sums and widths cannot overflow.
RECT32 Bounded(const RECT32& rect);
inline QRect ToQRect(const RECT32& r) {
  const RECT32 b = Bounded(r);
  return QRect(QPoint(b.left, b.top), QPoint(b.right - 1, b.bottom - 1));
}

// Draws `rect` as a frame `width` pixels wide lying just inside it (a frame
// "2 pixels outside the icon" is the icon rectangle grown by 2).
void PaintFrame(QPainter& p, const RECT32& rect, Colour colour, int width);
// The pen of a road line: solid, dotted or dash-dot, 1 or 2 pixels.
QPen RoadPen(PenStyle style, int width, Colour colour);

}  // namespace corvane
