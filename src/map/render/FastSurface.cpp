/*
 * Draws lines, solid rectangles and pictures by writing pixels directly into the 32-bit QImage
 * behind an active QPainter. The constructor captures the image's memory, row stride, translation
 * and clip, and leaves bits_ null if any condition fails; Line and Fill then do nothing and Blit
 * returns false. Each drawing method moves its coordinates into device space and limits them to
 * the clip before touching memory, since the raw writes have no other bounds check. Blending also
 * relies on a cache of pixel runs kept per picture.
 */
#include "map/render/FastSurface.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <QHash>

#include "map/render/MapFonts.h"

namespace corvane {
namespace {

// x * a / 255 for each of the four bytes of x (premultiplied blending).
inline QRgb ByteMul(QRgb x, uint a) {
  // Two bytes are multiplied at once, each in its own 16-bit lane, first the low pair and then the
  // high one. Adding the product's own high byte and 0x80 before the shift gives a rounded
  // division by 255: 200 * 128 = 25600, plus 100 and 128 is 25828, and the shift yields 100.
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
  // Position and length in the picture's own pixels, not device coordinates.
  int row, x, length;
  bool opaque;
};

// Use the returned reference before the next call, which may clear or grow the cache. The cache is
// static and has no lock, so calls must stay on one thread. The key changes when a QImage's
// contents are altered, so an edited picture is scanned anew.
const std::vector<Run>& RunsOf(const QImage& image) {
  static QHash<qint64, std::vector<Run>> cache;
  auto it = cache.find(image.cacheKey());
  if (it != cache.end()) return *it;
  // Dropping everything bounds the memory without tracking which entries are in use.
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
      // A run ends where the pixel class changes: alphas 0, 255, 255, 128, 0 give an opaque run at
      // x = 1 of length 2 and a blended one at x = 3 of length 1.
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
  if (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32 && f != QImage::Format_ARGB32_Premultiplied)
    return;
  if (!image->isDetached()) return;  // bits() would copy it away from the painter
  if (p->compositionMode() != QPainter::CompositionMode_SourceOver) return;
  const QTransform t = p->combinedTransform();
  // Scaling, rotation or shear would need resampling, so only translation is accepted.
  if (t.type() > QTransform::TxTranslate) return;
  dx_ = static_cast<int>(t.dx());
  dy_ = static_cast<int>(t.dy());
  clip_ = image->rect();
  if (p->hasClipping()) {
    // The painter reports its clip in logical coordinates; the shift brings it into the image's. A
    // region of several rectangles, or an empty one, leaves the surface not ready.
    const QRegion region = p->clipRegion().translated(dx_, dy_);
    if (region.rectCount() != 1) return;
    clip_ &= region.boundingRect();
  }
  stride_ = image->bytesPerLine();
  // Set last, because a non-null bits_ is what marks the surface as ready.
  bits_ = image->bits();
}

// False means that nothing was drawn and the caller must use the painter; a picture wholly outside
// the clip returns true, as there is nothing left to do.
bool FastSurface::Blit(QPoint at, const QImage& image) const {
  if (!bits_) return false;
  const QImage::Format f = image.format();
  const bool opaque = f == QImage::Format_RGB32;
  if (!opaque && (f != QImage::Format_ARGB32_Premultiplied || !blendOwn_)) return false;
  // Widened before adding, since a far-off position plus the translation may exceed an int. After
  // the test below, the position is near enough to the clip to be narrowed again.
  const int64_t ax = int64_t{at.x()} + dx_, ay = int64_t{at.y()} + dy_;
  if (ax > clip_.right() || ay > clip_.bottom() || ax + image.width() <= clip_.left() ||
      ay + image.height() <= clip_.top())
    return true;
  const QRect target =
      QRect(static_cast<int>(ax), static_cast<int>(ay), image.width(), image.height()) & clip_;
  if (target.isEmpty()) return true;
  const int sx = static_cast<int>(target.left() - ax), sy = static_cast<int>(target.top() - ay);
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
  // Turns source coordinates into device ones: a picture at x = 10 with the clip starting at 14
  // has sx = 4 and ox = 10, so source pixel 4 lands on 14.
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
    // Source-over for premultiplied colours: the source is added as it is, and the destination is
    // scaled by the source's remaining transparency.
    for (int x = from; x < to; ++x) dst[x] = src[x] + ByteMul(dst[x], 255 - qAlpha(src[x]));
  }
  return true;
}

void FastSurface::Fill(const QRect& rect, Colour colour) const {
  if (!bits_) return;
  const QRect target = rect.translated(dx_, dy_) & clip_;  // rect is already bounded (FillFrame)
  const QRgb rgb = 0xFF000000u | ToQColor(colour).rgb();
  // QRect's bottom and right are inclusive, hence <= here; an empty intersection runs neither
  // loop.
  for (int y = target.top(); y <= target.bottom(); ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(bits_ + y * stride_);
    for (int x = target.left(); x <= target.right(); ++x) row[x] = rgb;
  }
}

void FastSurface::Line(int x1, int y1, int x2, int y2, PenStyle style, int width, Colour colour) const {
  if (!bits_) return;
  // Lengths alternate between drawn and skipped steps, so parts with an even index are drawn.
  static constexpr int kDot[] = {3, 3};
  static constexpr int kDashDot[] = {9, 6, 3, 6};
  const int* pattern = nullptr;
  int parts = 0, period = 0;
  if (style == PenStyle::kDot) {
    pattern = kDot;
    parts = 2;
    period = 6;
  } else if (style == PenStyle::kDashDot) {
    pattern = kDashDot;
    parts = 4;
    period = 24;
  }
  const QRgb rgb = 0xFF000000u | ToQColor(colour).rgb();
  // Device coordinates, wide: a node may lie anywhere in the 32-bit range.
  int64_t X1 = int64_t{x1} + dx_, Y1 = int64_t{y1} + dy_, X2 = int64_t{x2} + dx_, Y2 = int64_t{y2} + dy_;
  const int cl = clip_.left(), ct = clip_.top(), cr = clip_.right(), cb = clip_.bottom();
  const int64_t left = cl, top = ct, right = cr, bottom = cb;
  // A cheap rejection by bounding box; a diagonal can pass it and still miss the clip, which the
  // cutting below detects.
  if (std::max(X1, X2) < left || std::min(X1, X2) > right || std::max(Y1, Y2) < top ||
      std::min(Y1, Y2) > bottom)
    return;
  int phase = 0;  // pattern steps already walked outside the clip
  auto outside = [&](int64_t x, int64_t y) { return x < left || x > right || y < top || y > bottom; };
  if (outside(X1, Y1) || outside(X2, Y2)) {
    // Cut the segment to the clip (Liang-Barsky) so that only visible steps are walked.
    const double fx = static_cast<double>(X1), fy = static_cast<double>(Y1);
    const double ddx = static_cast<double>(X2 - X1), ddy = static_cast<double>(Y2 - Y1);
    double t0 = 0, t1 = 1;
    // Narrows the visible range t0..t1 of the segment by one edge. Negative p means entering and
    // raises t0, positive means leaving and lowers t1, and zero means parallel, kept only on the
    // inner side. For x from -50 to 150 and a clip of 0..99, t0 = 0.25 and t1 = 0.745, so the ends
    // become 0 and 99.
    auto cut = [&](double p, double q) {
      if (p == 0) return q >= 0;
      const double r = q / p;
      if (p < 0) {
        if (r > t1) return false;
        t0 = std::max(t0, r);
      } else {
        if (r < t0) return false;
        t1 = std::min(t1, r);
      }
      return true;
    };
    if (!cut(-ddx, fx - static_cast<double>(left)) || !cut(ddx, static_cast<double>(right) - fx) ||
        !cut(-ddy, fy - static_cast<double>(top)) || !cut(ddy, static_cast<double>(bottom) - fy))
      return;
    const int64_t nx1 = std::llround(fx + t0 * ddx), ny1 = std::llround(fy + t0 * ddy);
    const int64_t nx2 = std::llround(fx + t1 * ddx), ny2 = std::llround(fy + t1 * ddy);
    if (period) {
      // The walk takes one step per pixel of the longer axis, so the larger distance is the number
      // of skipped steps. With 50 skipped in a 24-step dash-dot, the phase is 2, and the dashes
      // stay in place as the clip moves.
      const int64_t skipped = std::max(std::llabs(nx1 - X1), std::llabs(ny1 - Y1));
      phase = static_cast<int>(skipped % period);
    }
    // Rounding may step one pixel over the edge: the ends stay inside.
    X1 = std::clamp(nx1, left, right);
    Y1 = std::clamp(ny1, top, bottom);
    X2 = std::clamp(nx2, left, right);
    Y2 = std::clamp(ny2, top, bottom);
  }
  // Both ends are now inside the clip, so they fit an int.
  const int ix1 = static_cast<int>(X1), iy1 = static_cast<int>(Y1), ix2 = static_cast<int>(X2),
            iy2 = static_cast<int>(Y2);
  const int adx = std::abs(ix2 - ix1), ady = std::abs(iy2 - iy1);
  const int sx = ix1 < ix2 ? 1 : -1, sy = iy1 < iy2 ? 1 : -1;
  const bool xMajor = adx >= ady;
  const int steps = xMajor ? adx : ady;
  const int thick = std::clamp(width, 1, 2);
  // Straight solid lines: whole rows, or one pixel a row.
  if (!pattern && (ady == 0 || adx == 0)) {
    // The extra row lies below a horizontal line and the extra column to the right of a vertical
    // one; it may leave the clip, so each is tested. A solid line of zero length also comes here
    // and draws its single point.
    for (int w = 0; w < thick; ++w) {
      if (ady == 0) {
        const int y = iy1 + w;
        if (y < ct || y > cb) continue;
        const int from = std::max(std::min(ix1, ix2), cl), to = std::min(std::max(ix1, ix2), cr);
        QRgb* row = reinterpret_cast<QRgb*>(bits_ + y * stride_);
        for (int x = from; x <= to; ++x) row[x] = rgb;
      } else {
        const int x = ix1 + w;
        if (x < cl || x > cr) continue;
        const int from = std::max(std::min(iy1, iy2), ct), to = std::min(std::max(iy1, iy2), cb);
        for (int y = from; y <= to; ++y) reinterpret_cast<QRgb*>(bits_ + y * stride_)[x] = rgb;
      }
    }
    return;
  }
  int part = 0, remaining = pattern ? pattern[0] : 0;
  // Replays the skipped steps: phase 10 of a dash-dot uses up the 9-step dash and one step of the
  // gap, leaving 5 to skip.
  for (int i = 0; pattern && i < phase; ++i) {
    if (--remaining == 0) {
      part = (part + 1) % parts;
      remaining = pattern[part];
    }
  }
  // Both ends lie inside the clip, and so does every step between them:
  // only the second pixel of a 2-pixel line needs a test.
  const qsizetype row = stride_ / static_cast<qsizetype>(sizeof(QRgb));
  QRgb* at = reinterpret_cast<QRgb*>(bits_ + iy1 * stride_) + ix1;
  const qsizetype majorStep = xMajor ? sx : sy * row;
  const qsizetype minorStep = xMajor ? sy * row : sx;
  const qsizetype second = xMajor ? row : 1;
  int x = ix1, y = iy1;  // followed only for the second pixel's test
  // Bresenham's error term: each major step subtracts the minor distance, and going below zero
  // triggers a minor step. For 4 across and 2 down it starts at 2, and the rows drawn are 0, 0, 1,
  // 1, 2.
  int err = (xMajor ? adx : ady) / 2;
  const int minorDelta = xMajor ? ady : adx, majorDelta = xMajor ? adx : ady;
  for (int i = 0; i <= steps; ++i) {
    if (!pattern || part % 2 == 0) {
      *at = rgb;
      if (thick == 2 && (xMajor ? y < cb : x < cr)) at[second] = rgb;
    }
    if (pattern && --remaining == 0) {
      part = (part + 1) % parts;
      remaining = pattern[part];
    }
    // Leaves after the end pixel is drawn, before the pointer moves beyond the line.
    if (i == steps) break;
    at += majorStep;
    if (xMajor)
      x += sx;
    else
      y += sy;
    err -= minorDelta;
    if (err < 0) {
      at += minorStep;
      if (xMajor)
        y += sy;
      else
        x += sx;
      err += majorDelta;
    }
  }
}

}  // namespace corvane
