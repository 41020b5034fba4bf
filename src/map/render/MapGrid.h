// The grid of the map drawing: lines every 20 pixels, solid at the
// multiples of 40 and dotted otherwise, 1 pixel, 0xC0C0C0, drawn in window
// coordinates (it does not move with scrolling).
#pragma once

#include <QPainter>
#include <vector>

#include "map/MapCanvas.h"

namespace corvane {

inline constexpr Colour kGridColour = 0xC0C0C0;
inline constexpr int kGridStep = 20;

struct GridLine {
  int at = 0;
  bool solid = false;
  friend bool operator==(const GridLine&, const GridLine&) = default;
};

// Lines at 20, 40, ... up to the first multiple of 20 not below `extent`.
std::vector<GridLine> GridLines(int extent);

// Vertical lines from y = 0 to `areaHeight`, horizontal ones from x = 0 to
// `areaWidth`.
void PaintGrid(QPainter& p, int areaWidth, int areaHeight);

}  // namespace corvane
