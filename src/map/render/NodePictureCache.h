// The node pictures in memory, one per file and size: the nodes of a map
// mostly share a few icons, so a map of thousands of nodes loads each file
// once. Failures are not kept: a file put in place later loads.
//
// Threads: UI thread only.
#pragma once

#include <QImage>
#include <QSize>
#include <string>

namespace corvane {

// The picture of `path` (see LoadNodePicture), null when it cannot be loaded.
QImage CachedNodePicture(const std::string& path, bool isIcon, QSize size);
// Forgets every picture (a map opens, the options change the icon size).
void ClearNodePictureCache();

}  // namespace corvane
