/*
 * Computes where icons, links and labels sit on a map, from icon rectangles and icon sizes alone.
 * A link's line runs between two icon centres, shortened at both ends, and its number is placed
 * from that segment. Nothing is stored between calls.
 */
#include "map/MapGeometry.h"

#include <algorithm>
#include <cstdlib>

namespace corvane {

namespace {

// Rectangles come from files: every sum is taken in 64 bits and brought back
// to 32 (modular), so hostile coordinates never overflow.
using Wide = long long;
int Narrow(Wide v) { return static_cast<int>(v); }

}  // namespace

MapPoint IconCentre(const RECT32& rc, int iconX, int iconY) {
  return {Narrow(Wide{rc.left} + iconX / 2), Narrow(Wide{rc.top} + iconY / 2)};
}

std::optional<RoadSegment> RoadLineSegment(const RECT32& r1, const RECT32& r2, int iconX, int iconY) {
  const MapPoint c1 = IconCentre(r1, iconX, iconY);
  const MapPoint c2 = IconCentre(r2, iconX, iconY);
  // Half the icon width is the gap at both ends, for steep lines as well as flat ones.
  const Wide h = iconX / 2;
  const Wide dx = Wide{c2.x} - c1.x;
  const Wide dy = Wide{c2.y} - c1.y;
  // Coinciding centres give no direction. Past this test, each case below divides by the larger
  // difference, which is then not 0.
  if (dx == 0 && dy == 0) return std::nullopt;
  // The centre line from c1, solved for the other coordinate (the product
  // of two 33-bit differences needs more than 64 bits).
  auto atX = [&](Wide x) {
    return MapPoint{Narrow(x), Narrow(static_cast<Wide>(c1.y + static_cast<__int128>(dy) * (x - c1.x) / dx))};
  };
  auto atY = [&](Wide y) {
    return MapPoint{Narrow(static_cast<Wide>(c1.x + static_cast<__int128>(dx) * (y - c1.y) / dy)), Narrow(y)};
  };
  const Wide adx = std::llabs(dx);
  const Wide ady = std::llabs(dy);
  // The cases are right, up, left and down; an exact diagonal takes the first that fits. With
  // iconX 32 and centres (100,100) and (200,150), the line leaves to the right and runs from
  // (116,108) to (184,142).
  if (dx >= 0 && ady <= dx) return RoadSegment{atX(c1.x + h), atX(c2.x - h)};
  if (dy <= 0 && adx <= ady) return RoadSegment{atY(c1.y - h), atY(c2.y + h)};
  if (dx <= 0 && ady <= adx) return RoadSegment{atX(c1.x - h), atX(c2.x + h)};
  return RoadSegment{atY(c1.y + h), atY(c2.y - h)};
}

// For a segment from (116,108) to (184,142) the middle is (150,125) and the result (145,120).
MapPoint RoadNumberPosition(const RoadSegment& s) {
  return {Narrow((Wide{s.from.x} + s.to.x) / 2 - 5), Narrow((Wide{s.from.y} + s.to.y) / 2 - 5)};
}

MapPoint LabelPosition(const RECT32& rc, size_t gbkBytes, bool isName, int iconX, int iconY) {
  // A name of 6 bytes under a 32 x 32 icon at (100,50) starts at x = 100 + 16 - 21 = 95 and y =
  // 84. An odd byte count is rounded down to whole pairs.
  const Wide half = isName ? iconX / 2 : iconY / 2;
  return {Narrow(Wide{rc.left} + half - 7 * static_cast<Wide>(gbkBytes / 2)),
          Narrow(Wide{rc.top} + iconY + 2)};
}

// Here x is the left edge but y the vertical middle. Both halves round down, so an iconY of 33
// gives a height of 32.
RECT32 IconRectAt(int x, int y, int iconX, int iconY) {
  return {x, Narrow(Wide{y} - iconY / 2), Narrow(Wide{x} + iconX), Narrow(Wide{y} + iconY / 2)};
}

// Right and bottom are taken from left and top, so odd sizes keep their full extent.
RECT32 IconRectCentred(int cx, int cy, int iconX, int iconY) {
  const Wide left = Wide{cx} - iconX / 2;
  const Wide top = Wide{cy} - iconY / 2;
  return {Narrow(left), Narrow(top), Narrow(left + iconX), Narrow(top + iconY)};
}

RECT32 Grown(const RECT32& rc, int by) {
  return {Narrow(Wide{rc.left} - by), Narrow(Wide{rc.top} - by), Narrow(Wide{rc.right} + by),
          Narrow(Wide{rc.bottom} + by)};
}

// The right and bottom edges are outside, so adjoining rectangles share no point.
bool ContainsPoint(const RECT32& rc, int x, int y) {
  return x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom;
}

// The two corners may come in any order; a rectangle touching the border does not count.
bool StrictlyInside(const RECT32& rc, int x1, int y1, int x2, int y2) {
  const int l = std::min(x1, x2), r = std::max(x1, x2);
  const int t = std::min(y1, y2), b = std::max(y1, y2);
  return rc.left > l && rc.right < r && rc.top > t && rc.bottom < b;
}

}  // namespace corvane
