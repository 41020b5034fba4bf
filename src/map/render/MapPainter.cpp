/*
 * Draws a map by making the given canvas the map's own for the duration, so that the map's drawing
 * methods land on it. PaintMap places background and grid on the untranslated painter, then shifts
 * it and draws the rest between the canvas's Begin and End.
 */
#include "map/render/MapPainter.h"

#include <unordered_set>

#include "map/MapGeometry.h"
#include "map/render/MapGrid.h"
#include "map/NetMap.h"
#include "map/render/PaintedIcon.h"

namespace corvane {
namespace {

// What a node may cover: its icon, its label below (a long name reaches
// far to both sides), its frames and check text.
QRect NodeExtent(const RECT32& rc) { return ToQRect(rc).adjusted(-200, -4, 200, 24); }

// Restores the former canvas on leaving the scope, on an exception too. The initialisers run
// before SetCanvas, so old_ still gets the former one.
class CanvasSwap {
 public:
  CanvasSwap(CNetMap& map, MapCanvas* canvas) : map_(map), old_(map.Canvas()) { map.SetCanvas(canvas); }
  ~CanvasSwap() { map_.SetCanvas(old_); }

 private:
  CNetMap& map_;
  MapCanvas* old_;
};

}  // namespace

void PaintCheckOverlay(CNetMap& map, MapCanvas& canvas, bool lines, bool pictureForm) {
  const NodePtr local = map.LocalNode();
  std::unordered_set<const MapNode*> seen;
  for (const NodePtr& node : map.CheckedList()) {
    if (!node || node == local || node->nType == kNodeTypeLocal) continue;
    // A node that is in the checked list twice is drawn once.
    if (!seen.insert(node.get()).second) continue;
    const bool answered = node->nRtt >= 0;
    const Colour colour = answered ? kColourCheckFrame : kColourRed;
    if (lines || pictureForm) map.DrawRoadLine(local, node, PenStyle::kDot, 1, colour, node->nLastSent);
    const RECT32 rc = map.GetIconRect(node);
    canvas.DrawText(rc.right + 3, rc.top + 17, std::to_string(node->nRtt) + "ms  ", LabelFont::kPlain,
                    colour);
    if (!pictureForm || !answered) canvas.DrawFrame(Grown(rc, 2), colour, 2);
  }
}

void PaintMap(CNetMap& map, PainterCanvas& canvas, QPainter& p, const MapPaintOptions& o) {
  CanvasSwap swap(map, &canvas);
  // The painter is not translated yet, so the offset is added here: offset (30, 10) and scroll
  // (100, 0) put the picture at (-70, 10).
  if (o.background && !o.background->isNull()) p.drawImage(o.offset - o.scroll, *o.background);
  if (o.grid) PaintGrid(p, o.area.width(), o.area.height());

  p.save();
  p.translate(o.offset);
  // Begin builds its FastSurface from the painter, so the translation is set before it.
  canvas.Begin(&p);
  const bool cull = !o.dirty.isEmpty();
  for (const NodePtr& node : map.Nodes()) {
    // Only a node that already has an icon window can be skipped; one without goes on to
    // CreateNode even outside the dirty area.
    if (cull && node->iconWnd && !o.dirty.intersects(NodeExtent(node->rcIcon))) continue;
    if (!map.CreateNode(node)) continue;
    if (auto* icon = dynamic_cast<PaintedIcon*>(node->iconWnd.get()); icon && !icon->Picture().isNull())
      canvas.DrawImage(QPoint(node->rcIcon.left, node->rcIcon.top), icon->Picture());
  }
  canvas.SetTextSuppressed(!o.hopNumbers);
  map.DrawPaths();
  canvas.SetTextSuppressed(false);
  map.DrawLinks();
  if (o.drawOverlay)
    o.drawOverlay();
  else if (o.overlay)
    PaintCheckOverlay(map, canvas, o.overlayLines, o.pictureOverlay);
  canvas.End();
  p.restore();
}

}  // namespace corvane
