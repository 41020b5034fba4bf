#include "FastSurface.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include <QHash>

#include "MapFonts.h"

namespace corvane {
namespace {

// x * a / 255 for each of the four bytes of x (premultiplied blending).
inline QRgb ByteMul(QRgb x, uint a) {
  uint t = (x & 0xff00ff) * a;
  t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
  t &= 0xff00ff;
  x = ((x >> 8) & 0xff00ff) * a;
  x = (x + ((x >> 8) & 0xff00ff) + 0x800080);
  x &= 0xff00ff00;
  return x | t;
}

// The rows of a premultiplied picture as runs of opaque and of partly
// transparent pixels (fully transparent ones are skipped), found once per
// picture: icons are mostly opaque or empty, so drawing one is a few copies.
struct Run {
  int row, x, length;
  bool opaque;
};

const std::vector<Run>& RunsOf(const QImage& image) {
  static QHash<qint64, std::vector<Run>> cache;
  auto it = cache.find(image.cacheKey());
  if (it != cache.end()) return *it;
  if (cache.size() > 4096) cache.clear();
  std::vector<Run> runs;
  for (int y = 0; y < image.height(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    int x = 0;
    while (x < image.width()) {
      const uint a = qAlpha(row[x]);
      if (a == 0) {
        ++x;
        continue;
      }
      const bool opaque = a == 255;
      int end = x + 1;
      while (end < image.width() && qAlpha(row[end]) != 0 && (qAlpha(row[end]) == 255) == opaque) ++end;
      runs.push_back({y, x, end - x, opaque});
      x = end;
    }
  }
  return *cache.insert(image.cacheKey(), std::move(runs));
}

}  // namespace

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

bool FastSurface::Blit(QPoint at, const QImage& image) const {
  if (!bits_) return false;
  const QImage::Format f = image.format();
  const bool opaque = f == QImage::Format_RGB32;
  if (!opaque && (f != QImage::Format_ARGB32_Premultiplied || !blendOwn_)) return false;
  const QRect target = QRect(at + QPoint(dx_, dy_), image.size()) & clip_;
  if (target.isEmpty()) return true;
  const int sx = target.left() - at.x() - dx_, sy = target.top() - at.y() - dy_;
  if (opaque) {
    for (int row = 0; row < target.height(); ++row) {
      const QRgb* src = reinterpret_cast<const QRgb*>(image.constScanLine(sy + row)) + sx;
      QRgb* dst = reinterpret_cast<QRgb*>(bits_ + (target.top() + row) * stride_) + target.left();
      std::memcpy(dst, src, static_cast<size_t>(target.width()) * sizeof(QRgb));
    }
    return true;
  }
  // Source coordinates of the visible part: [sx, ex) x [sy, ey).
  const int ex = sx + target.width(), ey = sy + target.height();
  const int ox = target.left() - sx, oy = target.top() - sy;
  for (const Run& r : RunsOf(image)) {
    if (r.row < sy || r.row >= ey) continue;
    const int from = std::max(r.x, sx), to = std::min(r.x + r.length, ex);
    if (from >= to) continue;
    const QRgb* src = reinterpret_cast<const QRgb*>(image.constScanLine(r.row));
    QRgb* dst = reinterpret_cast<QRgb*>(bits_ + (r.row + oy) * stride_) + ox;
    if (r.opaque) {
      std::memcpy(dst + from, src + from, static_cast<size_t>(to - from) * sizeof(QRgb));
      continue;
    }
    for (int x = from; x < to; ++x) dst[x] = src[x] + ByteMul(dst[x], 255 - qAlpha(src[x]));
  }
  return true;
}

void FastSurface::Fill(const QRect& rect, Colour colour) const {
  if (!bits_) return;
  const QRect target = rect.translated(dx_, dy_) & clip_;
  const QRgb rgb = 0xFF000000u | ToQColor(colour).rgb();
  for (int y = target.top(); y <= target.bottom(); ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(bits_ + y * stride_);
    for (int x = target.left(); x <= target.right(); ++x) row[x] = rgb;
  }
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
  // Straight solid lines: whole rows, or one pixel a row.
  if (!pattern && (ady == 0 || adx == 0)) {
    for (int w = 0; w < std::max(1, std::min(width, 2)); ++w) {
      if (ady == 0) {
        const int y = y1 + w;
        if (y < ct || y > cb) continue;
        const int from = std::max(std::min(x1, x2), cl), to = std::min(std::max(x1, x2), cr);
        QRgb* row = reinterpret_cast<QRgb*>(bits_ + y * stride_);
        for (int x = from; x <= to; ++x) row[x] = rgb;
      } else {
        const int x = x1 + w;
        if (x < cl || x > cr) continue;
        const int from = std::max(std::min(y1, y2), ct), to = std::min(std::max(y1, y2), cb);
        for (int y = from; y <= to; ++y) reinterpret_cast<QRgb*>(bits_ + y * stride_)[x] = rgb;
      }
    }
    return;
  }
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
