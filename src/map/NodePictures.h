// Which picture a node's icon window shows, by node kind, and the fallback
// pictures. Paths are absolute, under the program folder `folder` (ending
// in '/'); names taken from a node are reduced to one safe path component.
#pragma once

#include <string>

#include "map/MapCanvas.h"
#include "map/NodeRecords.h"

namespace corvane {

inline constexpr const char* kDefaultIconName = "默认";

struct NodePicture {
  PictureKind kind = PictureKind::kIcon;
  std::string path;
};

// custom icon -> "CustomIcon/<n>.bmp"; local -> "Local.bmp"; silent hop ->
// "Node.bmp"; default-icon kind -> "icon/默认.ico"; other -> "icon/<name>.ico"
// ("默认" when the name is empty).
NodePicture PictureFor(const HOSTINFO& host, const std::string& folder);

std::string CustomIconPath(int number, const std::string& folder);
std::string IconPath(const std::string& iconNameUtf8, const std::string& folder);
std::string DefaultBitmapPath(const std::string& folder);  // "Default.bmp"
std::string DefaultIconPath(const std::string& folder);    // "icon/默认.ico"

}  // namespace corvane
