// The two fonts of map texts: Arial 12 pixels high, weight 700 for labels,
// hop numbers and check texts, weight 800 underlined for route targets;
// and the conversion of COLORREF values (0x00BBGGRR) to QColor.
//
// Threads: UI thread (QFont needs the GUI application).
#pragma once

#include <QColor>
#include <QFont>

#include "map/MapCanvas.h"

namespace corvane {

const QFont& MapFont(LabelFont font);

inline QColor ToQColor(Colour c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
inline Colour ToColour(QColor c) {
  return static_cast<Colour>(c.red()) | (static_cast<Colour>(c.green()) << 8) |
         (static_cast<Colour>(c.blue()) << 16);
}

}  // namespace corvane
