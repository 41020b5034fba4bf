/*
 * Draws network device pictograms in code and renders them at any pixel size. A map ties each name
 * to a function that draws with Pen in a 48-unit square; DrawPictogram looks the name up, scales a
 * painter to the wanted size and runs the function. Within a drawing the order of calls matters,
 * since later shapes cover earlier ones. Pen's primitives set pen and brush themselves, so nothing
 * carries over from one shape to the next.
 */
#include "Pictograms.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <functional>
#include <map>

namespace corvane::icongen {
namespace {

// The shared palette. kLine is also the colour of the outlines, so changing it affects nearly all
// pictograms.
const QColor kLine(0x1e, 0x2a, 0x38);
const QColor kBody(0x4f, 0x78, 0xa8);
const QColor kDark(0x2f, 0x4d, 0x73);
const QColor kLight(0xe6, 0xed, 0xf5);
const QColor kScreen(0xa9, 0xcd, 0xee);
const QColor kAccent(0x7b, 0x6b, 0xb0);
const QColor kGrey(0x8a, 0x97, 0xa6);

// Drawing primitives in the 48-unit square; every shape has a dark outline
// so that the pictogram reads on light and dark map backgrounds alike.
class Pen {
 public:
  // Keeps only a reference, so the painter must outlive the Pen and stay active while it draws.
  explicit Pen(QPainter& p) : p_(p) {}

  void Box(double x, double y, double w, double h, const QColor& fill, double radius = 2) {
    Outline(1.2);
    p_.setBrush(fill);
    p_.drawRoundedRect(QRectF(x, y, w, h), radius, radius);
  }
  void Ellipse(double cx, double cy, double rx, double ry, const QColor& fill) {
    Outline(1.2);
    p_.setBrush(fill);
    p_.drawEllipse(QPointF(cx, cy), rx, ry);
  }
  void Poly(std::initializer_list<QPointF> points, const QColor& fill) {
    Outline(1.2);
    p_.setBrush(fill);
    p_.drawPolygon(QPolygonF(QList<QPointF>(points)));
  }
  void Path(const QPainterPath& path, const QColor& fill) {
    Outline(1.2);
    p_.setBrush(fill);
    p_.drawPath(path);
  }
  // The round caps reach half the width past both end points.
  void Line(double x1, double y1, double x2, double y2, const QColor& colour, double width = 2) {
    p_.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p_.drawLine(QPointF(x1, y1), QPointF(x2, y2));
  }
  void Arrow(double x1, double y1, double x2, double y2, const QColor& colour, double width = 2.4) {
    Line(x1, y1, x2, y2, colour, width);
    // The head grows with the line. For an arrow to the right ending at (38, 21) with width 2.4 it
    // is 5.6 long on its slanted sides: the tip lies at x 39.5 and the back corners near (33.2,
    // 18.1) and (33.2, 23.9).
    const double a = std::atan2(y2 - y1, x2 - x1), head = 3.2 + width;
    p_.setPen(Qt::NoPen);
    p_.setBrush(colour);
    p_.drawPolygon(QPolygonF({QPointF(x2 + std::cos(a) * 1.5, y2 + std::sin(a) * 1.5),
                              QPointF(x2 - head * std::cos(a - 0.55), y2 - head * std::sin(a - 0.55)),
                              QPointF(x2 - head * std::cos(a + 0.55), y2 - head * std::sin(a + 0.55))}));
  }
  // An arc of a circle: start and span in degrees, counter-clockwise from 3 o'clock.
  void Arc(double cx, double cy, double r, double start, double span, const QColor& colour, double width = 2.4) {
    p_.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
    p_.setBrush(Qt::NoBrush);
    // Qt counts angles in sixteenths of a degree, so 45 becomes 720.
    p_.drawArc(QRectF(cx - r, cy - r, 2 * r, 2 * r), static_cast<int>(start * 16), static_cast<int>(span * 16));
  }
  // Has no outline, unlike Ellipse: at lamp size a border would cover most of the fill.
  void Dot(double cx, double cy, double r, const QColor& fill) {
    p_.setPen(Qt::NoPen);
    p_.setBrush(fill);
    p_.drawEllipse(QPointF(cx, cy), r, r);
  }

  // Composite parts shared by several kinds.
  void Tower(double x, double y, double w, double h) {
    Box(x, y, w, h, kBody);
    // The slots sit at fixed distances of 5, 10 and 15 from the top and the lamp 5 above the
    // bottom, so only the lamp follows the height. The width has to exceed 6.
    for (int i = 0; i < 3; ++i) Line(x + 3, y + 5 + i * 5, x + w - 3, y + 5 + i * 5, kLight, 1.6);
    Dot(x + w / 2, y + h - 5, 1.6, kScreen);
  }
  void Screen(double x, double y, double w, double h) {
    Box(x, y, w, h, kDark, 1.5);
    // Turns the outline off for the picture area, which is inset by 2.5 on each side so that the
    // dark frame shows around it.
    Outline(0);
    p_.setBrush(kScreen);
    p_.drawRect(QRectF(x + 2.5, y + 2.5, w - 5, h - 5));
  }
  void Stand(double cx, double top, double bottom, double half) {
    // The column ends at bottom - 2 and the foot begins at bottom - 2.5, so they overlap and leave
    // no gap. Callers pass the lower edge of the screen as top.
    Box(cx - 2, top, 4, bottom - top - 2, kGrey, 0.5);
    Box(cx - half, bottom - 2.5, 2 * half, 3, kGrey, 1);
  }
  void Globe(double cx, double cy, double r) {
    Ellipse(cx, cy, r, r, kScreen);
    Outline(1.2);
    // The ellipse above has already filled the globe; the meridian is only a line.
    p_.setBrush(Qt::NoBrush);
    p_.drawEllipse(QPointF(cx, cy), r * 0.45, r);
    p_.drawLine(QPointF(cx - r, cy), QPointF(cx + r, cy));
    p_.drawLine(QPointF(cx, cy - r), QPointF(cx, cy + r));
  }
  void Envelope(double x, double y, double w, double h) {
    Box(x, y, w, h, kLight, 1);
    // The flap is two lines that meet in the middle at 60 percent of the height.
    Line(x + 1, y + 1, x + w / 2, y + h * 0.6, kLine, 1.4);
    Line(x + w - 1, y + 1, x + w / 2, y + h * 0.6, kLine, 1.4);
  }
  void Waves(double cx, double cy, int count, double first, double step, const QColor& colour) {
    // Each arc spans 45 to 135 degrees, centred on straight up. With first and step both 5, three
    // waves have radii 5, 10 and 15.
    for (int i = 0; i < count; ++i) Arc(cx, cy, first + i * step, 45, 90, colour);
  }

 private:
  void Outline(double width) {
    // Zero needs its own case, because Qt draws a pen of width 0 as a line one pixel wide and not
    // as nothing.
    if (width <= 0)
      p_.setPen(Qt::NoPen);
    else
      p_.setPen(QPen(kLine, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  }
  QPainter& p_;
};

using Drawing = std::function<void(Pen&)>;

// Three ellipses and a bar, scaled by s from the corner (x, y). The two outer ellipses and the bar
// all end at 27 * s, which gives the cloud a level base.
QPainterPath CloudPath(double x, double y, double s) {
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);  // the overlaps join into one outline
  path.addEllipse(QPointF(x + 12 * s, y + 20 * s), 8 * s, 7 * s);
  path.addEllipse(QPointF(x + 22 * s, y + 13 * s), 10 * s, 9 * s);
  path.addEllipse(QPointF(x + 32 * s, y + 19 * s), 8 * s, 8 * s);
  path.addRoundedRect(QRectF(x + 6 * s, y + 18 * s, 32 * s, 9 * s), 4 * s, 4 * s);
  // Merges the parts, so that stroking the path draws only the outer edge.
  return path.simplified();
}

const std::map<std::string, Drawing>& Drawings() {
  // Built on the first call and kept for the rest of the run, so references into it stay valid.
  // The map sorts by name, so the order written here has no effect on PictogramNames.
  static const std::map<std::string, Drawing> drawings = {
      {"Router",
       [](Pen& d) {
         d.Box(5, 22, 38, 14, kBody, 3);
         // Centred on the upper edge of the box, so the two read as one round body; two arrows
         // then leave the middle and two point towards it.
         d.Ellipse(24, 22, 19, 8, kScreen);
         d.Arrow(24, 22, 33, 18, kDark, 2);
         d.Arrow(24, 22, 15, 26, kDark, 2);
         d.Arrow(34, 26, 26, 23, kDark, 2);
         d.Arrow(14, 18, 22, 21, kDark, 2);
       }},
      {"Switch",
       [](Pen& d) {
         d.Box(3, 15, 42, 20, kBody, 3);
         d.Arrow(9, 21, 38, 21, kLight);
         d.Arrow(39, 29, 10, 29, kLight);
       }},
      {"Firewall",
       [](Pen& d) {
         d.Box(5, 9, 38, 31, kAccent, 1);
         for (int row = 0; row < 4; ++row) {
           // Four rows of 7.75 fill the height of 31. Joints lie at 17, 29 and 41 in even rows and
           // at 11, 23 and 35 in odd ones, half a brick apart.
           const double y = 9 + row * 7.75;
           if (row > 0) d.Line(6, y, 42, y, kLight, 1.4);
           for (double x = (row % 2 ? 11 : 17); x < 42; x += 12) d.Line(x, y, x, y + 7.75, kLight, 1.4);
         }
       }},
      {"Server", [](Pen& d) { d.Tower(14, 4, 20, 40); }},
      {"Database",
       [](Pen& d) {
         d.Box(9, 10, 30, 30, kBody, 0);
         d.Ellipse(24, 40, 15, 5, kBody);
         // Slightly narrower than the first box, it covers the upper half of the bottom ellipse so
         // that only the front curve remains.
         d.Box(9.6, 12, 28.8, 28, kBody, 0);
         d.Arc(24, 22, 15, 180, 180, kLight, 1.4);
         d.Arc(24, 31, 15, 180, 180, kLight, 1.4);
         // Drawn last to cover the upper edge of the boxes as the lid.
         d.Ellipse(24, 10, 15, 5, kScreen);
       }},
      {"Printer",
       [](Pen& d) {
         d.Box(14, 5, 20, 14, kLight, 0.5);
         // Hides the lower end of the sheet above, which looks fed in; the sheet drawn next lies
         // over the body and looks fed out.
         d.Box(5, 17, 38, 17, kBody, 3);
         d.Box(13, 29, 22, 14, kLight, 0.5);
         d.Line(17, 34, 31, 34, kGrey, 1.4);
         d.Line(17, 38, 28, 38, kGrey, 1.4);
         d.Dot(37, 22, 1.6, kScreen);
       }},
      {"Camera",
       [](Pen& d) {
         d.Poly({{6, 14}, {34, 10}, {37, 24}, {9, 28}}, kBody);
         d.Ellipse(38, 18, 4, 6, kDark);
         d.Dot(38.5, 18, 2, kScreen);
         d.Line(20, 26, 20, 38, kGrey, 3);
         d.Box(12, 37, 16, 4, kGrey, 1);
       }},
      {"Wireless",
       [](Pen& d) {
         d.Box(6, 30, 36, 11, kBody, 3);
         d.Line(12, 30, 9, 16, kDark, 2.4);
         d.Line(36, 30, 39, 16, kDark, 2.4);
         d.Waves(24, 24, 3, 5, 5, kAccent);
         d.Dot(13, 36, 1.5, kScreen);
         d.Dot(19, 36, 1.5, kScreen);
       }},
      {"PC",
       [](Pen& d) {
         d.Screen(3, 7, 30, 22);
         d.Stand(18, 29, 38, 8);
         d.Box(35, 12, 10, 30, kBody, 1.5);
         d.Line(37.5, 17, 42.5, 17, kLight, 1.4);
         d.Dot(40, 36, 1.4, kScreen);
       }},
      {"Hub",
       [](Pen& d) {
         d.Box(3, 17, 42, 16, kBody, 3);
         // Six ports at a pitch of 6.2; the last one ends at 41.5, inside the box that ends at 45.
         for (int i = 0; i < 6; ++i) d.Box(6.5 + i * 6.2, 23, 4, 4, kDark, 0.5);
         d.Line(24, 17, 24, 9, kDark, 2);
         d.Dot(24, 8, 2.4, kScreen);
       }},
      {"Phone",
       [](Pen& d) {
         d.Poly({{8, 24}, {40, 24}, {44, 42}, {4, 42}}, kBody);
         // The handset comes after the body, and its two end pieces after the bar, so they hang
         // over the upper corners.
         d.Box(5, 12, 38, 8, kDark, 4);
         d.Box(5, 12, 8, 12, kDark, 2);
         d.Box(35, 12, 8, 12, kDark, 2);
         for (int r = 0; r < 2; ++r)
           for (int c = 0; c < 3; ++c) d.Dot(17 + c * 7, 31 + r * 5, 1.6, kLight);
       }},
      {"Laptop",
       [](Pen& d) {
         d.Screen(9, 8, 30, 21);
         // Wider at the front (42 units) than at the hinge (30), which makes it look like a
         // keyboard seen from above.
         d.Poly({{9, 30}, {39, 30}, {45, 39}, {3, 39}}, kGrey);
         d.Line(18, 35, 30, 35, kLine, 1.4);
       }},
      {"Workstation",
       [](Pen& d) {
         d.Screen(4, 4, 40, 27);
         d.Stand(24, 31, 37, 6);
         d.Poly({{8, 39}, {40, 39}, {44, 45}, {4, 45}}, kGrey);
       }},
      {"Mainframe",
       [](Pen& d) {
         d.Box(4, 5, 19, 39, kDark, 1.5);
         d.Box(25, 5, 19, 39, kDark, 1.5);
         // Both cabinets get the same six lines, the right one shifted by 21, the distance between
         // the boxes.
         for (int i = 0; i < 6; ++i) {
           d.Line(7, 10 + i * 5, 20, 10 + i * 5, kScreen, 1.4);
           d.Line(28, 10 + i * 5, 41, 10 + i * 5, kScreen, 1.4);
         }
       }},
      {"Modem",
       [](Pen& d) {
         d.Poly({{6, 22}, {42, 22}, {45, 36}, {3, 36}}, kBody);
         for (int i = 0; i < 5; ++i) d.Dot(11 + i * 6.5, 29, 1.6, kScreen);
         // Both arcs are centred on straight up: 20 + 140 / 2 and 30 + 120 / 2 are each 90
         // degrees.
         d.Arc(24, 22, 6, 20, 140, kDark, 2);
         d.Arc(24, 22, 11, 30, 120, kDark, 2);
       }},
      {"Gateway",
       [](Pen& d) {
         d.Box(6, 8, 9, 34, kBody, 1);
         d.Box(33, 8, 9, 34, kBody, 1);
         // Radius 13.5 around x 24 puts the ends at 10.5 and 37.5, the middle of the two pillars.
         d.Arc(24, 14, 13.5, 0, 180, kDark, 3);
         d.Arrow(2, 28, 44, 28, kAccent, 3);
       }},
      {"Bridge",
       [](Pen& d) {
         d.Box(2, 24, 44, 6, kBody, 1);
         d.Arc(24, 34, 16, 0, 180, kDark, 2.6);
         // The outer hangers start lower, at 23 against 19 in the middle, to follow the curve of
         // the arch.
         for (double x : {14.0, 24.0, 34.0}) d.Line(x, 24, x, 19 + std::abs(x - 24) * 0.4, kDark, 1.6);
         d.Box(4, 30, 5, 12, kGrey, 0.5);
         d.Box(39, 30, 5, 12, kGrey, 0.5);
       }},
      {"Repeater",
       [](Pen& d) {
         d.Ellipse(24, 24, 19, 19, kBody);
         d.Arrow(10, 24, 21, 24, kLight, 2.6);
         // Wider than the arrow coming in, so the signal looks stronger after the middle line.
         d.Arrow(25, 24, 38, 24, kLight, 3.6);
         d.Line(23, 16, 23, 32, kScreen, 2);
       }},
      {"AccessPoint",
       [](Pen& d) {
         d.Ellipse(24, 34, 19, 7, kLight);
         d.Ellipse(24, 33, 12, 3.5, kBody);
         d.Dot(24, 33, 1.6, kScreen);
         d.Waves(24, 26, 3, 5, 5, kAccent);
       }},
      {"Storage",
       [](Pen& d) {
         for (int i = 0; i < 3; ++i) {
           // A pitch of 13 with a height of 11 leaves gaps of 2; the line and lamp at 11.5 are
           // half way down each unit.
           d.Box(6, 6 + i * 13, 36, 11, kBody, 2);
           d.Line(10, 11.5 + i * 13, 26, 11.5 + i * 13, kLight, 1.6);
           d.Dot(36, 11.5 + i * 13, 1.6, kScreen);
         }
       }},
      {"Scanner",
       [](Pen& d) {
         d.Poly({{6, 8}, {42, 20}, {42, 24}, {6, 24}}, kGrey);
         d.Box(4, 24, 40, 14, kBody, 2);
         d.Box(7, 27, 34, 3, kScreen, 0.5);
         d.Dot(38, 34, 1.5, kLight);
       }},
      {"Fax",
       [](Pen& d) {
         d.Box(16, 4, 18, 14, kLight, 0.5);
         d.Line(19, 8, 31, 8, kGrey, 1.4);
         d.Line(19, 12, 29, 12, kGrey, 1.4);
         d.Box(4, 17, 40, 24, kBody, 3);
         d.Box(6, 12, 7, 26, kDark, 3);
         for (int r = 0; r < 3; ++r)
           for (int c = 0; c < 3; ++c) d.Dot(23 + c * 6, 25 + r * 5, 1.5, kLight);
       }},
      {"Cloud", [](Pen& d) { d.Path(CloudPath(0, 4, 1.1), kScreen); }},
      {"Internet",
       [](Pen& d) {
         d.Globe(24, 24, 19);
         // This arc and the next mirror each other about y 24: one sags to 26, the other rises to
         // 22.
         d.Arc(24, 4, 22, 232, 76, kLine, 1.2);
         d.Arc(24, 44, 22, 52, 76, kLine, 1.2);
       }},
      {"LoadBalancer",
       [](Pen& d) {
         d.Box(3, 18, 14, 12, kBody, 2);
         d.Arrow(17, 24, 40, 8, kDark);
         d.Arrow(17, 24, 41, 24, kDark);
         d.Arrow(17, 24, 40, 40, kDark);
       }},
      {"Proxy",
       [](Pen& d) {
         d.Tower(16, 6, 16, 36);
         d.Arrow(2, 16, 15, 16, kAccent, 2.4);
         d.Arrow(33, 32, 46, 32, kAccent, 2.4);
         d.Line(15, 16, 15, 32, kAccent, 2.4);
       }},
      {"MailServer",
       [](Pen& d) {
         // The combined servers share this tower on the left and then draw their emblem over its
         // lower right part.
         d.Tower(5, 4, 20, 40);
         d.Envelope(21, 25, 24, 17);
       }},
      {"WebServer",
       [](Pen& d) {
         d.Tower(5, 4, 20, 40);
         d.Globe(34, 33, 11);
       }},
      {"FileServer",
       [](Pen& d) {
         d.Tower(5, 4, 20, 40);
         QPainterPath folder;
         folder.moveTo(20, 26);
         folder.lineTo(28, 26);
         folder.lineTo(31, 29);
         folder.lineTo(45, 29);
         folder.lineTo(45, 43);
         folder.lineTo(20, 43);
         // Joins the last corner to the first, so the outline also runs down the left side.
         folder.closeSubpath();
         d.Path(folder, kScreen);
       }},
      {"DnsServer",
       [](Pen& d) {
         d.Tower(5, 4, 20, 40);
         // The post is drawn first; the two signs, pointing right and left, then cover parts of
         // it.
         d.Line(35, 22, 35, 45, kGrey, 2.6);
         d.Poly({{26, 22}, {43, 22}, {46, 26}, {43, 30}, {26, 30}}, kLight);
         d.Poly({{44, 32}, {27, 32}, {24, 36}, {27, 40}, {44, 40}}, kScreen);
       }},
      {"UPS",
       [](Pen& d) {
         d.Box(9, 4, 30, 40, kDark, 2);
         d.Poly({{27, 9}, {16, 26}, {23, 26}, {20, 39}, {32, 21}, {25, 21}}, kLight);
       }},
      {"Rack",
       [](Pen& d) {
         d.Box(8, 3, 32, 42, kLine, 1);
         for (int i = 0; i < 5; ++i) {
           d.Box(11, 6 + i * 7.5, 26, 5.5, kBody, 0.5);
           // The lamp is centred in its unit: 8.75 is 6 plus half of 5.5.
           d.Dot(33, 8.75 + i * 7.5, 1.1, kScreen);
         }
       }},
      {"Satellite",
       [](Pen& d) {
         d.Box(3, 18, 12, 10, kAccent, 0.5);
         d.Box(33, 18, 12, 10, kAccent, 0.5);
         // Runs from panel to panel; the body drawn next hides its middle.
         d.Line(15, 23, 33, 23, kGrey, 1.6);
         d.Box(19, 17, 10, 12, kBody, 1.5);
         d.Line(24, 17, 24, 12, kGrey, 1.6);
         // The lowest point of the dish is 4 + 8 = 12, where the mast from the body ends.
         d.Arc(24, 4, 8, 225, 90, kDark, 2.4);
         d.Line(24, 29, 24, 40, kGrey, 1.6);
         d.Dot(24, 41, 2, kDark);
       }},
      {"Antenna",
       [](Pen& d) {
         d.Line(24, 12, 14, 45, kDark, 2.4);
         d.Line(24, 12, 34, 45, kDark, 2.4);
         d.Line(19.5, 30, 28.5, 30, kDark, 1.6);
         d.Line(17, 38, 31, 38, kDark, 1.6);
         d.Line(20, 30, 31, 38, kDark, 1.2);
         d.Line(28, 30, 17, 38, kDark, 1.2);
         d.Dot(24, 11, 2.6, kBody);
         // The left arcs are centred on 180 degrees and the right ones on 0, such as 110 + 140 / 2
         // and -70 + 140 / 2. The outer pair spans less, so the waves keep apart from the mast.
         d.Arc(24, 11, 7, 110, 140, kAccent, 2.2);
         d.Arc(24, 11, 7, -70, 140, kAccent, 2.2);
         d.Arc(24, 11, 12, 125, 110, kAccent, 2.2);
         d.Arc(24, 11, 12, -55, 110, kAccent, 2.2);
       }},
      {"Terminal",
       [](Pen& d) {
         d.Box(3, 6, 42, 32, kLine, 2);
         d.Line(9, 14, 16, 19, kLight, 2.4);
         d.Line(16, 19, 9, 24, kLight, 2.4);
         d.Line(19, 27, 29, 27, kLight, 2.4);
         d.Box(15, 38, 18, 4, kGrey, 1);
       }},
      {"Monitor",
       [](Pen& d) {
         d.Screen(4, 6, 40, 28);
         d.Stand(24, 34, 44, 10);
       }},
      {"默认",
       [](Pen& d) {
         d.Box(7, 7, 34, 34, kGrey, 6);
         // The hook of a question mark: three quarters of a circle from the lowest point, open at
         // the lower left. It starts at y 25, where the stem below begins.
         d.Arc(24, 19, 6, -90, 270, kLight, 3.4);
         d.Line(24, 25, 24, 29, kLight, 3.4);
         d.Dot(24, 35, 2.2, kLight);
       }},
  };
  return drawings;
}

}  // namespace

std::vector<std::string> PictogramNames() {
  std::vector<std::string> names;
  // Names come in the map's byte order, so the non-ASCII one is last.
  for (const auto& [name, drawing] : Drawings()) names.push_back(name);
  return names;
}

QImage DrawPictogram(const std::string& name, int side) {
  const auto found = Drawings().find(name);
  // An unknown name gives a null image; there is no fallback to another pictogram here.
  if (found == Drawings().end()) return QImage();
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined pixels, so the background must be cleared before drawing.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // Lets the drawings keep their 48-unit coordinates: at 16 pixels one unit is a third of a pixel
  // and the 1.2 outline 0.4 pixels wide.
  painter.scale(side / 48.0, side / 48.0);
  Pen pen(painter);
  found->second(pen);
  // Painting has to end before the image is returned, because the painter would otherwise still be
  // active on it.
  painter.end();
  return image;
}

}  // namespace corvane::icongen
