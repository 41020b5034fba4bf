// A map in a scratch program folder, drawn through a PainterCanvas: node
// icons and pictures are plain colours so that pixels tell what was drawn.
#pragma once

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <memory>

#include "GuiTestEnvironment.h"
#include "foundation/AppSettings.h"
#include "foundation/Log.h"
#include "map/NetMap.h"
#include "map/render/LabelCache.h"
#include "map/render/MapPainter.h"
#include "map/render/NodePictureCache.h"
#include "map/render/PainterCanvas.h"

namespace corvane::test {

inline const QColor kIconColour(255, 0, 255);   // icon/默认.ico
inline const QColor kLocalColour(0, 255, 255);  // Local.bmp

class MapFixture {
 public:
  MapFixture() {
    EnsureGuiApplication();
    ClearNodePictureCache();
    ClearLabelCache();
    const QString folder = dir.path() + "/";
    QDir(dir.path()).mkpath("icon");
    QImage icon(32, 32, QImage::Format_ARGB32);
    icon.fill(kIconColour);
    icon.save(folder + "icon/默认.ico", "ico");
    QImage local(32, 32, QImage::Format_RGB32);
    local.fill(kLocalColour);
    local.save(folder + "Local.bmp", "bmp");
    settings = std::make_unique<AppSettings>(folder.toStdString());
    SetUiThread(std::this_thread::get_id());  // as a program's main() does
    settings->rightsMask = 0;  // every right
    settings->MaxAreaWidth = 800;
    settings->MaxAreaHeight = 600;
    canvas = std::make_unique<PainterCanvas>(QSize(32, 32));
    map = std::make_unique<CNetMap>(*settings);
    map->SetCanvas(canvas.get());
  }
  ~MapFixture() {
    map.reset();
    canvas.reset();
  }
  // A default-icon node with its left edge at x and its centre at y.
  NodePtr Node(const char* address, int x, int y, const char* name = "") {
    return map->AddNode(address, x, y, kNodeTypeDefaultIcon, name, false, false);
  }
  NodePtr Local(int centreY) { return map->AddLocalNode("127.0.0.1", centreY); }

  QImage Render(MapPaintOptions o = {}) {
    o.area = QSize(settings->MaxAreaWidth, settings->MaxAreaHeight);
    QImage image(settings->MaxAreaWidth, settings->MaxAreaHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    PaintMap(*map, *canvas, p, o);
    return image;
  }

  QTemporaryDir dir;
  std::unique_ptr<AppSettings> settings;
  std::unique_ptr<PainterCanvas> canvas;
  std::unique_ptr<CNetMap> map;
};

// How many pixels of `rect` have exactly `colour`.
inline int CountColour(const QImage& image, const QRect& rect, QColor colour) {
  int n = 0;
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x)
      if (image.rect().contains(x, y) && image.pixelColor(x, y) == colour) ++n;
  return n;
}

}  // namespace corvane::test
