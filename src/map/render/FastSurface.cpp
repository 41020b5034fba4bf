#include "FastSurface.h"

#include <cstdlib>

#include "MapFonts.h"

namespace corvane {

FastSurface::FastSurface(QPainter* p) {
  if (!p || !p->isActive()) return;
  QPaintDevice* device = p->device();
  if (!device || device->devType() != QInternal::Image) return;
  auto* image = static_cast<QImage*>(device);
  const QImage::Format f = image->format();
  if (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32 && f != QImage::Format_ARGB32_Premultiplied) return;
  if (!image->isDetached()) return;  // bits() would copy it away from the painter
  if (p->compositionMode() != QPainter::CompositionMode_SourceOver) return;
  const QTransform t = p->combinedTransform();
  if (t.type() > QTransform::TxTranslate) return;
  dx_ = static_cast<int>(t.dx());
  dy_ = static_cast<int>(t.dy());
  clip_ = image->rect();
  if (p->hasClipping()) {
    const QRegion region = p->clipRegion().translated(dx_, dy_);
    if (region.rectCount() != 1) return;
    clip_ &= region.boundingRect();
  }
  stride_ = image->bytesPerLine();
  bits_ = image->bits();
}

void FastSurface::Line(int x1, int y1, int x2, int y2, PenStyle style, int width, Colour colour) const {
  if (!bits_) return;
  static constexpr int kDot[] = {3, 3};
  static constexpr int kDashDot[] = {9, 6, 3, 6};
  const int* pattern = nullptr;
  int parts = 0;
  if (style == PenStyle::kDot) {
    pattern = kDot;
    parts = 2;
  } else if (style == PenStyle::kDashDot) {
    pattern = kDashDot;
    parts = 4;
  }
  const QRgb rgb = 0xFF000000u | ToQColor(colour).rgb();
  x1 += dx_;
  x2 += dx_;
  y1 += dy_;
  y2 += dy_;
  const int adx = std::abs(x2 - x1), ady = std::abs(y2 - y1);
  const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  const bool xMajor = adx >= ady;
  const int steps = xMajor ? adx : ady;
  // Whole line outside the clip: nothing to do.
  const QRect box = QRect(QPoint(std::min(x1, x2), std::min(y1, y2)), QPoint(std::max(x1, x2), std::max(y1, y2)))
                        .adjusted(-1, -1, 1, 1);
  if (!box.intersects(clip_)) return;
  const int cl = clip_.left(), ct = clip_.top(), cr = clip_.right(), cb = clip_.bottom();
  auto plot = [&](int x, int y) {
    if (x < cl || x > cr || y < ct || y > cb) return;
    reinterpret_cast<QRgb*>(bits_ + y * stride_)[x] = rgb;
  };
  int part = 0, left = pattern ? pattern[0] : 0;
  int x = x1, y = y1;
  int err = (xMajor ? adx : ady) / 2;
  for (int i = 0; i <= steps; ++i) {
    if (!pattern || part % 2 == 0) {
      plot(x, y);
      if (width >= 2) plot(x + (xMajor ? 0 : 1), y + (xMajor ? 1 : 0));
    }
    if (pattern && --left == 0) {
      part = (part + 1) % parts;
      left = pattern[part];
    }
    if (xMajor) {
      x += sx;
      err -= ady;
      if (err < 0) {
        y += sy;
        err += adx;
      }
    } else {
      y += sy;
      err -= adx;
      if (err < 0) {
        x += sx;
        err += ady;
      }
    }
  }
}

}  // namespace corvane
