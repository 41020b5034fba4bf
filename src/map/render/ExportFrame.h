// The frame of the "另存为图片" picture: from the bounding box of all icon
// rectangles, the offset (IconX - smallest left, IconY - smallest top) and
// the size (3 x IconX - smallest left + largest right, 2 x IconY - smallest
// top + largest bottom), each side then grown by 4 - (side mod 4).
#pragma once

#include <optional>
#include <vector>

#include "map/NodeRecords.h"

namespace corvane {

struct ExportFrame {
  int width = 0;
  int height = 0;
  int offsetX = 0;
  int offsetY = 0;
  friend bool operator==(const ExportFrame&, const ExportFrame&) = default;
};

// The largest picture the export makes (16 bits per pixel: 128 MB).
inline constexpr long long kMaxExportPixels = 64LL * 1024 * 1024;

// Empty when the picture would be larger than kMaxExportPixels or a side
// larger than 32760 (nodes far outside the map area). A map without nodes
// is framed as if one empty rectangle lay at (0, 0).
std::optional<ExportFrame> ExportFrameFor(const std::vector<RECT32>& icons, int iconX, int iconY);

}  // namespace corvane
