/*
 * Works out the line positions for each axis and strokes them across the area. The lines go
 * through a FastSurface when that is ready for the painter, and through cosmetic QPainter pens
 * otherwise. Both ways take the same positions from GridLines.
 */
#include "map/render/MapGrid.h"

#include "map/render/FastSurface.h"
#include "map/render/MapFonts.h"
#include "map/render/PainterCanvas.h"

namespace corvane {

std::vector<GridLine> GridLines(int extent) {
  std::vector<GridLine> lines;
  if (extent <= 0) return lines;
  for (int at = kGridStep;; at += kGridStep) {
    // Added before the test, so the last line lies at or past the extent: 50 gives 20 dotted, 40
    // solid and 60 dotted.
    lines.push_back({at, at % (2 * kGridStep) == 0});
    if (at >= extent) break;
  }
  return lines;
}

void PaintGrid(QPainter& p, int areaWidth, int areaHeight) {
  const auto columns = GridLines(areaWidth);
  const auto rows = GridLines(areaHeight);
  const FastSurface fast(&p);
  if (fast.Ready()) {
    for (const GridLine& l : columns)
      fast.Line(l.at, 0, l.at, areaHeight, l.solid ? PenStyle::kSolid : PenStyle::kDot, 1, kGridColour);
    for (const GridLine& l : rows)
      fast.Line(0, l.at, areaWidth, l.at, l.solid ? PenStyle::kSolid : PenStyle::kDot, 1, kGridColour);
    return;
  }
  const QPen solid = RoadPen(PenStyle::kSolid, 1, kGridColour);
  const QPen dotted = RoadPen(PenStyle::kDot, 1, kGridColour);
  // One pass per style, so the pen is set twice in all and not once per line.
  for (bool wantSolid : {true, false}) {
    p.setPen(wantSolid ? solid : dotted);
    for (const GridLine& l : columns)
      if (l.solid == wantSolid) p.drawLine(l.at, 0, l.at, areaHeight);
    for (const GridLine& l : rows)
      if (l.solid == wantSolid) p.drawLine(0, l.at, areaWidth, l.at);
  }
}

}  // namespace corvane
