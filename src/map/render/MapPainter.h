// The drawing of one map, in this order (later items paint over earlier
// ones): the background unscaled at document (0, 0); the grid in window
// coordinates; every node (icon, label, red frame when unreachable); the
// paths; the topology links when shown or in draw-topology mode; the check
// overlay last. Shared by the map view, "另存为图片" and mbtool.
//
// Threads: UI thread only (it draws through the map's node list and
// takes the map's lock for the paths).
#pragma once

#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <functional>

#include "map/render/PainterCanvas.h"

namespace corvane {

class CNetMap;

struct MapPaintOptions {
  const QImage* background = nullptr;
  QPoint scroll;                      // the view's scroll position: the background sits at -scroll
  bool grid = true;                   // IsShowGrid
  QSize area{2600, 1600};             // MaxAreaWidth x MaxAreaHeight: the grid's extent
  QPoint offset;                      // moves everything but the grid (the exported picture)
  bool hopNumbers = true;             // the exported picture's paths carry none
  bool overlay = false;               // the check overlay is visible
  bool overlayLines = true;           // IsShowPingLine
  bool pictureOverlay = false;        // the exported picture's form of the overlay
  std::function<void()> drawOverlay;  // draws the overlay instead (the engine's own)
  QRect dirty;                        // client area to draw; empty: everything
};

void PaintMap(CNetMap& map, PainterCanvas& canvas, QPainter& p, const MapPaintOptions& o);

// The check overlay: for each checked node but the local one, a dotted
// check line from the local node (with the attempt number), the response
// time "%dms  " at (right + 3, top + 17) and a frame, green 0x008000 when
// it answered, red otherwise. The picture form draws the line always and
// frames only unreachable nodes.
void PaintCheckOverlay(CNetMap& map, MapCanvas& canvas, bool lines, bool pictureForm);

// The in-progress / picked mark: green 2-pixel frame 2 pixels outside.
inline constexpr Colour kMarkColour = 0x008000;

}  // namespace corvane
