/*
 * Keeps an icon's rectangle in document coordinates and converts at each access: SetGeometry adds
 * the current scroll position and Geometry subtracts it. Scrolling therefore needs no update of
 * the icons.
 */
#include "map/render/PaintedIcon.h"

#include "map/render/NodePictureCache.h"

#include <algorithm>
#include <cstdint>

namespace corvane {
namespace {

// v + by within the 32-bit range (rectangles read from a file may lie anywhere).
int32_t Moved(int32_t v, int by) {
  // Summed in 64 bits because a 32-bit sum could overflow: 2147483600 moved by 100 is held at
  // 2147483647.
  const int64_t r = int64_t{v} + by;
  return static_cast<int32_t>(std::clamp<int64_t>(r, INT32_MIN, INT32_MAX));
}

}  // namespace

PaintedIcon::PaintedIcon(std::shared_ptr<IconContext> context, const RECT32& clientRect, PictureKind kind)
    : context_(std::move(context)), kind_(kind) {
  SetGeometry(clientRect);
}

bool PaintedIcon::ShowPicture(PictureKind kind, const std::string& path) {
  QImage picture = CachedNodePicture(path, kind == PictureKind::kIcon, context_->iconSize);
  // A failed load returns before any member changes, so kind, path and picture keep describing the
  // same earlier image.
  if (picture.isNull()) return false;
  kind_ = kind;
  path_ = path;
  picture_ = std::move(picture);
  return true;
}

RECT32 PaintedIcon::Geometry() const {
  const QPoint s = context_->Scroll();
  return {Moved(doc_.left, -s.x()), Moved(doc_.top, -s.y()), Moved(doc_.right, -s.x()),
          Moved(doc_.bottom, -s.y())};
}

void PaintedIcon::SetGeometry(const RECT32& rect) {
  const QPoint s = context_->Scroll();
  doc_ = {Moved(rect.left, s.x()), Moved(rect.top, s.y()), Moved(rect.right, s.x()),
          Moved(rect.bottom, s.y())};
}

}  // namespace corvane
