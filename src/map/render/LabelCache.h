// Rendered map texts: each distinct (text, font, colour) is laid out once
// into a small opaque picture (white background, as the map draws texts),
// so a repaint of thousands of labels is a series of plain copies.
//
// Threads: UI thread only.
#pragma once

#include <QImage>
#include <QString>
#include <optional>

#include "map/MapCanvas.h"

namespace corvane {

// The picture of `text`; its top-left corner is where the text starts.
const QImage& LabelPicture(const QString& text, LabelFont font, std::optional<Colour> colour);
void ClearLabelCache();

}  // namespace corvane
