// The geometry of a map drawing, as pure functions: icon centres, the road
// line cut at the icon edges, label and number positions, hit tests.
#pragma once

#include <optional>
#include <string_view>

#include "map/NodeRecords.h"

namespace corvane {

struct MapPoint {
  int x = 0;
  int y = 0;
  friend bool operator==(const MapPoint&, const MapPoint&) = default;
};

struct RoadSegment {
  MapPoint from;
  MapPoint to;
  friend bool operator==(const RoadSegment&, const RoadSegment&) = default;
};

// Centre of an icon: (left + IconX/2, top + IconY/2).
MapPoint IconCentre(const RECT32& rc, int iconX, int iconY);

// The line from icon r1 to icon r2 on the line through both centres, cut at
// the icon edges (half width h = IconX/2), tested in this order:
// rightwards (dx >= 0, |dy| <= dx), upwards (dy <= 0, |dx| <= |dy|),
// leftwards (dx <= 0, |dy| <= |dx|), downwards. The other coordinate of each
// end is taken on the centre line from the first centre with truncating
// division. Empty when the centres coincide.
std::optional<RoadSegment> RoadLineSegment(const RECT32& r1, const RECT32& r2, int iconX, int iconY);

// Where a hop number is written: the middle of the line, 5 left and 5 up.
MapPoint RoadNumberPosition(const RoadSegment& s);

// Where a label starts: x = left + half - 7 * (gbkBytes / 2), y = top +
// IconY + 2; half is IconX/2 for a name, IconY/2 for an address or "默认".
MapPoint LabelPosition(const RECT32& rc, size_t gbkBytes, bool isName, int iconX, int iconY);

// The icon rectangle of a node placed with its left edge at x and vertical
// centre at y: (x, y - IconY/2, x + IconX, y + IconY/2).
RECT32 IconRectAt(int x, int y, int iconX, int iconY);
// The icon rectangle centred on (cx, cy), IconX x IconY.
RECT32 IconRectCentred(int cx, int cy, int iconX, int iconY);

// `rc` grown by `by` pixels on every side (frames around icons).
RECT32 Grown(const RECT32& rc, int by);

// Point in rectangle, right and bottom edges excluded.
bool ContainsPoint(const RECT32& rc, int x, int y);
// `rc` lies strictly inside the rectangle spanned by the two corners (the
// corners are normalised first).
bool StrictlyInside(const RECT32& rc, int x1, int y1, int x2, int y2);

}  // namespace corvane
