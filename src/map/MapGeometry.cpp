#include "MapGeometry.h"

#include <algorithm>
#include <cstdlib>

namespace corvane {

MapPoint IconCentre(const RECT32& rc, int iconX, int iconY) {
  return {rc.left + iconX / 2, rc.top + iconY / 2};
}

std::optional<RoadSegment> RoadLineSegment(const RECT32& r1, const RECT32& r2, int iconX, int iconY) {
  const MapPoint c1 = IconCentre(r1, iconX, iconY);
  const MapPoint c2 = IconCentre(r2, iconX, iconY);
  const long long h = iconX / 2;
  const long long dx = static_cast<long long>(c2.x) - c1.x;
  const long long dy = static_cast<long long>(c2.y) - c1.y;
  if (dx == 0 && dy == 0) return std::nullopt;
  // The centre line from c1, solved for the other coordinate.
  auto atX = [&](long long x) {
    return MapPoint{static_cast<int>(x), static_cast<int>(c1.y + dy * (x - c1.x) / dx)};
  };
  auto atY = [&](long long y) {
    return MapPoint{static_cast<int>(c1.x + dx * (y - c1.y) / dy), static_cast<int>(y)};
  };
  const long long adx = std::llabs(dx);
  const long long ady = std::llabs(dy);
  if (dx >= 0 && ady <= dx) return RoadSegment{atX(c1.x + h), atX(c2.x - h)};
  if (dy <= 0 && adx <= ady) return RoadSegment{atY(c1.y - h), atY(c2.y + h)};
  if (dx <= 0 && ady <= adx) return RoadSegment{atX(c1.x - h), atX(c2.x + h)};
  return RoadSegment{atY(c1.y + h), atY(c2.y - h)};
}

MapPoint RoadNumberPosition(const RoadSegment& s) {
  return {(s.from.x + s.to.x) / 2 - 5, (s.from.y + s.to.y) / 2 - 5};
}

MapPoint LabelPosition(const RECT32& rc, size_t gbkBytes, bool isName, int iconX, int iconY) {
  const int half = isName ? iconX / 2 : iconY / 2;
  return {rc.left + half - 7 * static_cast<int>(gbkBytes / 2), rc.top + iconY + 2};
}

RECT32 IconRectAt(int x, int y, int iconX, int iconY) { return {x, y - iconY / 2, x + iconX, y + iconY / 2}; }

RECT32 IconRectCentred(int cx, int cy, int iconX, int iconY) {
  const int left = cx - iconX / 2;
  const int top = cy - iconY / 2;
  return {left, top, left + iconX, top + iconY};
}

RECT32 Grown(const RECT32& rc, int by) { return {rc.left - by, rc.top - by, rc.right + by, rc.bottom + by}; }

bool ContainsPoint(const RECT32& rc, int x, int y) {
  return x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom;
}

bool StrictlyInside(const RECT32& rc, int x1, int y1, int x2, int y2) {
  const int l = std::min(x1, x2), r = std::max(x1, x2);
  const int t = std::min(y1, y2), b = std::max(y1, y2);
  return rc.left > l && rc.right < r && rc.top > t && rc.bottom < b;
}

}  // namespace corvane
