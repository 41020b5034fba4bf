/*
 * Renders a map into an image sized by its nodes' icon rectangles and saves it as a BMP.
 * RenderMapPicture gets size and offset from ExportFrameFor and hands the offset to PaintMap with
 * a canvas that lives only for this call. The map is borrowed through a pointer that must not be
 * null.
 */
#include "map/render/MapPicture.h"

#include <QPainter>

#include "map/render/BmpWriter.h"
#include "map/render/ExportFrame.h"
#include "foundation/Log.h"
#include "map/render/MapPainter.h"
#include "map/NetMap.h"
#include "map/NodePictures.h"
#include "map/render/PaintedIcon.h"
#include "map/render/PictureLoader.h"

namespace corvane {
namespace {

// Nodes whose window shows a fallback picture: the picture logs its own
// warning for them (the window keeps showing the fallback).
void LogFallbackPictures(CNetMap& map) {
  for (const NodePtr& node : map.Nodes()) {
    auto* icon = dynamic_cast<PaintedIcon*>(node->iconWnd.get());
    if (!icon) continue;
    const NodePicture wanted = PictureFor(*node, map.settings().programFolder);
    // PicturePath changes only when ShowPicture succeeds, so a difference means that the wanted
    // file is not the one on display.
    if (icon->PicturePath() != wanted.path) {
      const std::string name = GetText(node->szName);
      MB_WARNING(true, "%s, 加载自定义图标失败: %s", name.c_str(), wanted.path.c_str());
    }
  }
}

}  // namespace

std::string WithBmpExtension(const std::string& path) {
  // Only the last extension counts: plan.BMP stays as it is and plan.jpg becomes plan.jpg.bmp.
  if (LowerExtension(path) == ".bmp") return path;
  return path + ".bmp";
}

std::optional<QImage> RenderMapPicture(const MapPictureSource& source) {
  CNetMap& map = *source.map;
  const AppSettings& s = map.settings();
  PainterCanvas canvas(QSize(s.IconX, s.IconY));
  // The position is captured by value, so the whole picture is drawn for the one scroll position
  // in `source`.
  canvas.SetScrollSource([scroll = source.scroll] { return scroll; });
  // Read before PaintMap swaps the canvas, while it is still the map's own. If it is null, this
  // canvas makes the icons itself.
  canvas.SetIconMaker(map.Canvas());
  std::vector<RECT32> rects;
  for (const NodePtr& node : map.Nodes()) rects.push_back(map.GetIconRect(node));
  auto frame = ExportFrameFor(rects, s.IconX, s.IconY);
  if (!frame) {
    MB_ERROR(true, "保存图片失败: %d 个节点超出范围", static_cast<int>(rects.size()));
    return std::nullopt;
  }
  QImage picture(frame->width, frame->height, QImage::Format_RGB555);
  if (picture.isNull()) return std::nullopt;
  picture.fill(Qt::white);
  LogFallbackPictures(map);
  QPainter p(&picture);
  MapPaintOptions o;
  o.background = source.background;
  o.scroll = source.scroll;
  o.grid = s.IsShowGrid != 0;
  o.area = QSize(s.MaxAreaWidth, s.MaxAreaHeight);
  o.offset = QPoint(frame->offsetX, frame->offsetY);
  o.hopNumbers = false;
  o.overlay = source.overlay;
  o.pictureOverlay = true;
  PaintMap(map, canvas, p, o);
  // The return moves the image out while `p` is still in scope, so painting on it must have ended.
  p.end();
  return picture;
}

bool SaveMapPicture(const MapPictureSource& source, const std::string& path) {
  auto picture = RenderMapPicture(source);
  if (!picture) return false;
  return WriteFileAtomically(path, EncodeBmp16(*picture));
}

}  // namespace corvane
