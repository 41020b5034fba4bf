// A node's icon window, painted by the map drawing instead of being a child
// window: it keeps the icon rectangle in document coordinates and the
// picture, so every click reaches the view and the drawing order holds.
// Geometry() is in client coordinates (document minus the view's scroll
// position), as the node records keep it.
//
// Threads: UI thread only. The context is shared with the canvas that made
// the icon; when that canvas goes, the scroll source is cleared and the
// icon treats client and document coordinates as equal.
#pragma once

#include <QImage>
#include <QPoint>
#include <QSize>
#include <functional>
#include <memory>
#include <string>

#include "map/MapCanvas.h"

namespace corvane {

struct IconContext {
  std::function<QPoint()> scroll;  // the view's scroll position; empty: (0, 0)
  QSize iconSize{32, 32};
  QPoint Scroll() const { return scroll ? scroll() : QPoint(); }
};

class PaintedIcon final : public NodeIcon {
 public:
  PaintedIcon(std::shared_ptr<IconContext> context, const RECT32& clientRect, PictureKind kind);

  bool ShowPicture(PictureKind kind, const std::string& path) override;
  RECT32 Geometry() const override;
  void SetGeometry(const RECT32& rect) override;

  const QImage& Picture() const { return picture_; }
  PictureKind Kind() const { return kind_; }
  const std::string& PicturePath() const { return path_; }
  const RECT32& DocumentRect() const { return doc_; }

 private:
  std::shared_ptr<IconContext> context_;
  RECT32 doc_;
  PictureKind kind_;
  std::string path_;
  QImage picture_;
};

}  // namespace corvane
