// The pictograms of the node icons: one drawing per icon name of icon.dat
// plus the default icon "默认", in a 48 x 48 unit square. The colours are
// blues, slate and white only: red, amber and green frames mean a node's
// state on the map, so no icon is filled with them.
#pragma once

#include <QImage>
#include <string>
#include <vector>

namespace corvane::icongen {

// The names that have a drawing, in no particular order.
std::vector<std::string> PictogramNames();

// The pictogram of `name` at side x side pixels (transparent around it);
// a null image when the name has no drawing.
QImage DrawPictogram(const std::string& name, int side);

}  // namespace corvane::icongen
