/*
 * Computes the size and drawing offset of an exported map picture from the icon rectangles, in
 * 64-bit arithmetic so that extreme coordinates cannot overflow.
 */
#include "map/render/ExportFrame.h"

#include <algorithm>
#include <cstdint>

#include "map/render/BmpWriter.h"

namespace corvane {

std::optional<ExportFrame> ExportFrameFor(const std::vector<RECT32>& icons, int iconX, int iconY) {
  int64_t left = 0, top = 0, right = 0, bottom = 0;
  if (!icons.empty()) {
    left = top = INT64_MAX;
    right = bottom = INT64_MIN;
    for (const RECT32& r : icons) {
      left = std::min<int64_t>(left, r.left);
      top = std::min<int64_t>(top, r.top);
      right = std::max<int64_t>(right, r.right);
      bottom = std::max<int64_t>(bottom, r.bottom);
    }
  }
  int64_t w = 3LL * iconX - left + right;
  int64_t h = 2LL * iconY - top + bottom;
  if (w < 0 || h < 0) return std::nullopt;
  // A side already divisible by 4 still grows: one icon (10, 20)-(42, 52) with iconX = iconY = 32
  // gives 128 x 96, then 132 x 100, offset (22, 12).
  w += 4 - w % 4;
  h += 4 - h % 4;
  if (w > kMaxBmpSide || h > kMaxBmpSide || w * h > kMaxExportPixels) return std::nullopt;
  return ExportFrame{static_cast<int>(w), static_cast<int>(h), static_cast<int>(iconX - left),
                     static_cast<int>(iconY - top)};
}

}  // namespace corvane
