/*
 * Carries out the map's drawing calls on the current painter, trying the FastSurface first and
 * falling back to QPainter. Text, frames and lines first pass through Outside, which takes them
 * over when no paint is running and may keep them for PaintDeferred. The scroll position sits in a
 * context shared with the icons made here, so canvas and icons agree on it.
 */
#include "map/render/PainterCanvas.h"

#include <algorithm>

#include "map/render/LabelCache.h"
#include "map/render/MapFonts.h"

namespace corvane {

PainterCanvas::PainterCanvas(QSize iconSize) : context_(std::make_shared<IconContext>()) {
  context_->iconSize = iconSize;
}

// Icons may still hold the context, and without this they would go on calling a function whose
// captures may be gone.
PainterCanvas::~PainterCanvas() { context_->scroll = nullptr; }

void PainterCanvas::SetScrollSource(std::function<QPoint()> scroll) { context_->scroll = std::move(scroll); }

std::unique_ptr<NodeIcon> PainterCanvas::CreateIcon(int controlId, const RECT32& rect, PictureKind kind) {
  if (iconMaker_) return iconMaker_->CreateIcon(controlId, rect, kind);
  return std::make_unique<PaintedIcon>(context_, rect, kind);
}

// The marks kept between two paints; more than this means nothing paints.
constexpr size_t kMaxDeferred = 20000;

// True means that no paint is running and the caller must return, because painter_ is null. With
// deferral off the mark is dropped, but the repaint is requested either way.
bool PainterCanvas::Outside(std::function<void(QPainter&)> mark) {
  if (painter_) return false;
  if (defer_) {
    // At 20000 marks the oldest 10000 go in one step, which keeps the newest and avoids shifting
    // the vector on every later push.
    if (deferred_.size() >= kMaxDeferred)
      deferred_.erase(deferred_.begin(), deferred_.begin() + kMaxDeferred / 2);
    deferred_.push_back(std::move(mark));
  }
  Invalidate();
  return true;
}

void PainterCanvas::PaintDeferred(QPainter& p) {
  // Taken out first, so a mark that causes new ones to be added does not disturb the loop.
  auto marks = std::move(deferred_);
  deferred_.clear();
  for (auto& mark : marks) mark(p);
}

void PainterCanvas::DrawText(int x, int y, std::string_view utf8, LabelFont font,
                             std::optional<Colour> colour) {
  const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  // The mark holds its own copy of the text and looks the picture up when drawn, so no reference
  // into the label cache is kept between paints.
  if (Outside([=](QPainter& p) { p.drawImage(QPoint(x, y), LabelPicture(text, font, colour)); })) return;
  // Tested after Outside, so suppression does not touch marks made outside a paint.
  if (textSuppressed_) return;
  const QImage& label = LabelPicture(text, font, colour);
  if (!fast_.Blit(QPoint(x, y), label)) painter_->drawImage(QPoint(x, y), label);
}

void PainterCanvas::DrawImage(QPoint at, const QImage& image) {
  if (!painter_) return;
  if (!fast_.Blit(at, image)) painter_->drawImage(at, image);
}

RECT32 Bounded(const RECT32& r) {
  static constexpr int32_t kLimit = 1 << 20;
  auto c = [](int32_t v) { return std::clamp(v, -kLimit, kLimit); };
  return {c(r.left), c(r.top), c(r.right), c(r.bottom)};
}

void PaintFrame(QPainter& p, const RECT32& rect, Colour colour, int width) {
  const RECT32 r = Bounded(rect);
  const QColor c = ToQColor(colour);
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0 || width <= 0) return;
  p.fillRect(r.left, r.top, w, std::min(width, h), c);
  // The limits keep the strip inside a rectangle thinner than the frame: top 10, bottom 13 and
  // width 5 give a strip from 10, 3 high.
  p.fillRect(r.left, std::max(r.top, r.bottom - width), w, std::min(width, h), c);
  p.fillRect(r.left, r.top, std::min(width, w), h, c);
  p.fillRect(std::max(r.left, r.right - width), r.top, std::min(width, w), h, c);
}

void PainterCanvas::DrawFrame(const RECT32& rect, Colour colour, int width) {
  if (Outside([=](QPainter& p) { PaintFrame(p, rect, colour, width); })) return;
  if (!fast_.Ready()) {
    PaintFrame(*painter_, rect, colour, width);
    return;
  }
  const RECT32 r = Bounded(rect);
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0 || width <= 0) return;
  // With the widths capped here, bottom - bh equals the max(top, bottom - width) of PaintFrame, so
  // both ways cover the same pixels.
  const int bw = std::min(width, w), bh = std::min(width, h);
  fast_.Fill(QRect(r.left, r.top, w, bh), colour);
  fast_.Fill(QRect(r.left, r.bottom - bh, w, bh), colour);
  fast_.Fill(QRect(r.left, r.top, bw, h), colour);
  fast_.Fill(QRect(r.right - bw, r.top, bw, h), colour);
}

QPen RoadPen(PenStyle style, int width, Colour colour) {
  QPen pen(ToQColor(colour));
  pen.setWidth(std::max(1, width));
  pen.setCosmetic(true);
  // The default square cap would lengthen each dash at both ends and narrow the gaps.
  pen.setCapStyle(Qt::FlatCap);
  switch (style) {
    case PenStyle::kSolid:
      pen.setStyle(Qt::SolidLine);
      break;
    case PenStyle::kDot:
      // Dash lengths count in pen widths: at width 2 this is 6 pixels on and 6 off.
      pen.setDashPattern({3, 3});
      break;
    case PenStyle::kDashDot:
      pen.setDashPattern({9, 6, 3, 6});
      break;
  }
  return pen;
}

void PainterCanvas::DrawLine(int x1, int y1, int x2, int y2, PenStyle style, int width, Colour colour) {
  if (Outside([=](QPainter& p) {
        p.setPen(RoadPen(style, width, colour));
        p.drawLine(x1, y1, x2, y2);
      }))
    return;
  if (fast_.Ready()) {
    fast_.Line(x1, y1, x2, y2, style, width, colour);
    return;
  }
  painter_->setPen(RoadPen(style, width, colour));
  painter_->drawLine(x1, y1, x2, y2);
}

void PainterCanvas::Invalidate() {
  if (invalidate_) invalidate_();
}

void PainterCanvas::ScrollPosition(int& x, int& y) const {
  const QPoint s = context_->Scroll();
  x = s.x();
  y = s.y();
}

}  // namespace corvane
