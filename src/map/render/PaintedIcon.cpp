#include "PaintedIcon.h"

#include "NodePictureCache.h"

namespace corvane {

PaintedIcon::PaintedIcon(std::shared_ptr<IconContext> context, const RECT32& clientRect, PictureKind kind)
    : context_(std::move(context)), kind_(kind) {
  SetGeometry(clientRect);
}

bool PaintedIcon::ShowPicture(PictureKind kind, const std::string& path) {
  QImage picture = CachedNodePicture(path, kind == PictureKind::kIcon, context_->iconSize);
  if (picture.isNull()) return false;
  kind_ = kind;
  path_ = path;
  picture_ = std::move(picture);
  return true;
}

RECT32 PaintedIcon::Geometry() const {
  const QPoint s = context_->Scroll();
  return {doc_.left - s.x(), doc_.top - s.y(), doc_.right - s.x(), doc_.bottom - s.y()};
}

void PaintedIcon::SetGeometry(const RECT32& rect) {
  const QPoint s = context_->Scroll();
  doc_ = {rect.left + s.x(), rect.top + s.y(), rect.right + s.x(), rect.bottom + s.y()};
}

}  // namespace corvane
