/*
 * Steps and fits the zoom and converts coordinates in 64 bits, clamping the percent first, so
 * ToMap never divides by zero.
 */
#include "map/MapZoom.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace corvane {
namespace {

constexpr int kSteps[] = {25, 50, 75, 100, 125, 150, 175, 200};

// Division truncates towards zero, so a negative inexact quotient is lowered by one: pixel -5 at
// zoom 200 is -500 / 200, truncated -2, here -3.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

int ToInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

int ClampZoom(int percent) { return std::clamp(percent, kMinZoom, kMaxZoom); }

int ZoomIn(int percent) {
  for (int step : kSteps)
    if (step > percent) return step;
  return kMaxZoom;
}

int ZoomOut(int percent) {
  for (auto it = std::rbegin(kSteps); it != std::rend(kSteps); ++it)
    if (*it < percent) return *it;
  return kMinZoom;
}

int FitZoom(int viewW, int viewH, int w, int h) {
  if (w <= 0 || h <= 0 || viewW <= 0 || viewH <= 0) return kFullZoom;
  // The tighter side decides: 800 x 600 around 1000 x 1000 gives min(80, 60) = 60.
  const int64_t byW = int64_t{viewW} * 100 / w, byH = int64_t{viewH} * 100 / h;
  return ClampZoom(ToInt(std::min(byW, byH)));
}

int ToMap(int window, int percent) { return ToInt(FloorDiv(int64_t{window} * 100, ClampZoom(percent))); }

int ToWindow(int map, int percent) { return ToInt(FloorDiv(int64_t{map} * ClampZoom(percent), 100)); }

}  // namespace corvane
