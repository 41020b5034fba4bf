/*
 * Paints the icons at run time on 32 x 32 transparent pixmaps, so no picture files are needed.
 * ProgramIcon draws a small network on a rounded tile; CommandIcon picks a drawing by command id
 * and falls back to an outlined square. Both start from Canvas and use Node for the round network
 * points. Painter state carries over from one call to the next, so the order of pen, brush and
 * shapes matters.
 */
#include "map/ui/ToolIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "map/ui/view/CommandIds.h"

namespace corvane {

namespace {

QPixmap Canvas() {
  QPixmap pixmap(32, 32);
  // A new pixmap has undefined contents, so it must be filled before anything is painted on it.
  pixmap.fill(Qt::transparent);
  return pixmap;
}

// Leaves its own brush and thin black pen set on the painter, so lines in the default pen have to
// be drawn before the first node.
void Node(QPainter& p, QPointF at, QColor color) {
  p.setBrush(color);
  p.setPen(QPen(Qt::black, 1.2));
  p.drawEllipse(at, 4.5, 4.5);
}

}  // namespace

QIcon ProgramIcon() {
  QPixmap pixmap = Canvas();
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(0x1f, 0x4e, 0x79));
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(1, 1, 30, 30, 6, 6);
  p.setPen(QPen(QColor(0xa8, 0xd8, 0xff), 2));
  const QPointF pts[] = {{8, 9}, {24, 8}, {16, 17}, {7, 24}, {25, 24}};
  // Point 2 is the hub: it is joined to the four others, and one more line joins points 0 and 1.
  for (int a : {0, 1, 3, 4}) p.drawLine(pts[2], pts[a]);
  p.drawLine(pts[0], pts[1]);
  // The nodes come last so that they cover the line ends.
  for (const QPointF& pt : pts) Node(p, pt, QColor(0x6f, 0xd0, 0x6f));
  return QIcon(pixmap);
}

QIcon CommandIcon(int id) {
  QPixmap pixmap = Canvas();
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0x30, 0x30, 0x30), 2));
  switch (id) {
    case ID_FILE_NEW:
      p.setBrush(Qt::white);
      p.drawRect(8, 4, 16, 24);
      p.drawLine(12, 12, 20, 12);
      break;
    case ID_FILE_OPEN:
      p.setBrush(QColor(0xf0, 0xc0, 0x40));
      p.drawRect(4, 10, 24, 16);
      p.drawLine(4, 10, 10, 6);
      p.drawLine(10, 6, 16, 10);
      break;
    case ID_FILE_SAVE:
      p.setBrush(QColor(0x40, 0x70, 0xc0));
      p.drawRect(5, 5, 22, 22);
      p.setBrush(Qt::white);
      p.drawRect(10, 5, 12, 8);
      break;
    case ID_TB_CHECK_NETWORK:
      p.drawLine(6, 26, 26, 6);
      Node(p, {6, 26}, Qt::green);
      Node(p, {26, 6}, Qt::green);
      break;
    case ID_TB_SCAN_ROUTE:
      p.drawLine(5, 16, 16, 8);
      p.drawLine(16, 8, 27, 24);
      for (QPointF pt : {QPointF(5, 16), QPointF(16, 8), QPointF(27, 24)})
        Node(p, pt, QColor(0x40, 0xa0, 0xff));
      break;
    case ID_TB_STOP_SCAN:
      p.setBrush(QColor(0xd0, 0x30, 0x30));
      p.drawRect(8, 8, 16, 16);
      break;
    case ID_TB_CLEAR_LINES:
      p.setPen(QPen(QColor(0xd0, 0x30, 0x30), 3));
      p.drawLine(8, 8, 24, 24);
      p.drawLine(24, 8, 8, 24);
      break;
    case ID_TB_LOAD_BACKGROUND:
      p.setBrush(QColor(0x90, 0xc8, 0xf0));
      p.drawRect(4, 6, 24, 20);
      p.setBrush(QColor(0x50, 0xa0, 0x50));
      // Drawn over the lower part of the sky rectangle as two hills, with peaks at (14, 14) and
      // (20, 20).
      p.drawPolygon(QPolygonF({{6, 24}, {14, 14}, {20, 20}, {26, 24}}));
      break;
    case ID_TB_DRAW_TOPOLOGY:
      p.drawLine(7, 25, 25, 7);
      p.drawLine(7, 7, 25, 25);
      Node(p, {7, 25}, Qt::yellow);
      Node(p, {25, 7}, Qt::yellow);
      Node(p, {7, 7}, Qt::yellow);
      Node(p, {25, 25}, Qt::yellow);
      break;
    case ID_TB_END_MODE:
      p.setPen(QPen(QColor(0x20, 0x90, 0x20), 3));
      p.drawLine(6, 17, 13, 24);
      p.drawLine(13, 24, 26, 8);
      break;
    case ID_APP_ABOUT:
    case ID_TRAY_ABOUT:
      p.setBrush(QColor(0x40, 0x70, 0xc0));
      p.drawEllipse(4, 4, 24, 24);
      p.setPen(QPen(Qt::white, 3));
      p.drawLine(16, 14, 16, 23);
      p.drawPoint(16, 9);
      break;
    case ID_TRAY_OPEN:
      // Returns a picture of its own; the canvas prepared above is not used.
      return ProgramIcon();
    case ID_TRAY_EXIT:
      p.setPen(QPen(QColor(0xd0, 0x30, 0x30), 3));
      // Qt counts angles in sixteenths of a degree, counterclockwise from three o'clock. The arc
      // starts at 120 and spans 300 degrees, ending at 60, which leaves a gap at the top for the
      // line below.
      p.drawArc(7, 7, 18, 18, 120 * 16, 300 * 16);
      p.drawLine(16, 4, 16, 15);
      break;
    default:
      // No brush has been set on this way through, so the square is an outline.
      p.drawRect(8, 8, 16, 16);
  }
  return QIcon(pixmap);
}

}  // namespace corvane
