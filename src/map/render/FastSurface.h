// Lines written straight into a 32-bit image. QPainter's aliased 1-pixel
// lines cost about 40 ns a pixel (one span per pixel); a map of hundreds of
// long links and path lines and a full grid needs them at memory speed.
// A surface is ready only when the painter paints opaque colours on a
// 32-bit image that no one else shares, with at most a translation and a
// rectangular clip; otherwise callers draw through the painter.
//
// Threads: the painting thread, while the painter is active.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>

#include "map/MapCanvas.h"

namespace corvane {

class FastSurface {
 public:
  FastSurface() = default;
  explicit FastSurface(QPainter* p);
  bool Ready() const { return bits_ != nullptr; }
  // A line from (x1, y1) to (x2, y2), both ends drawn, in the painter's
  // coordinates: 1 or 2 pixels wide, solid, dotted (3 on, 3 off) or
  // dash-dot (9 on, 6 off, 3 on, 6 off).
  void Line(int x1, int y1, int x2, int y2, PenStyle style, int width, Colour colour) const;
  // `image` (RGB32, or premultiplied ARGB32 blended over) with its top-left
  // corner at `at`; false when the image has another format.
  bool Blit(QPoint at, const QImage& image) const;
  // A solid rectangle.
  void Fill(const QRect& rect, Colour colour) const;

 private:
  uchar* bits_ = nullptr;
  qsizetype stride_ = 0;
  QRect clip_;
  int dx_ = 0, dy_ = 0;
  bool blendOwn_ = true;
};

}  // namespace corvane
