// "另存为图片": the whole map as a 16-bit BMP picture framed around its
// nodes (ExportFrame), filled white, drawn with the map drawing moved by the
// frame's offset (the grid stays in place), without hop numbers; the check
// overlay in its picture form while it is visible.
//
// Threads: UI thread only.
#pragma once

#include <QImage>
#include <QPoint>
#include <optional>
#include <string>

namespace corvane {

class CNetMap;

struct MapPictureSource {
  CNetMap* map = nullptr;
  const QImage* background = nullptr;
  QPoint scroll;         // the view's scroll position (the nodes' rectangles are client coordinates)
  bool overlay = false;  // the check overlay is visible
};

// The picture in RGB555; empty (logged) when it would be too large.
std::optional<QImage> RenderMapPicture(const MapPictureSource& source);
// Renders and writes the file; false when either fails.
bool SaveMapPicture(const MapPictureSource& source, const std::string& path);

// `path` with ".bmp" appended unless it already ends so (any case).
std::string WithBmpExtension(const std::string& path);

}  // namespace corvane
