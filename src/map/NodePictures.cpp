/*
 * Chooses the bitmap or icon file that a node's picture is loaded from, building each path by
 * plain concatenation, so the folder must already end in a slash. No file is checked for existence
 * here.
 */
#include "map/NodePictures.h"

#include "foundation/ProgramFolder.h"

namespace corvane {

std::string CustomIconPath(int number, const std::string& folder) {
  return folder + "CustomIcon/" + std::to_string(number) + ".bmp";
}

std::string IconPath(const std::string& iconNameUtf8, const std::string& folder) {
  // An empty name becomes the default name, and the text passes through SafePathComponent before
  // it joins the path.
  const std::string& name = iconNameUtf8.empty() ? std::string(kDefaultIconName) : iconNameUtf8;
  return folder + "icon/" + SafePathComponent(name) + ".ico";
}

std::string DefaultBitmapPath(const std::string& folder) { return folder + "Default.bmp"; }

std::string DefaultIconPath(const std::string& folder) { return IconPath(kDefaultIconName, folder); }

NodePicture PictureFor(const HOSTINFO& host, const std::string& folder) {
  // Any non-zero custom number wins over the node type: a local node with number 7 gets
  // CustomIcon/7.bmp, not Local.bmp.
  if (host.nCustomIcon != 0) return {PictureKind::kBitmap, CustomIconPath(host.nCustomIcon, folder)};
  switch (host.nType) {
    case kNodeTypeLocal:
      return {PictureKind::kBitmap, folder + "Local.bmp"};
    case kNodeTypeSilentHop:
      return {PictureKind::kBitmap, folder + "Node.bmp"};
    case kNodeTypeDefaultIcon:
      return {PictureKind::kIcon, DefaultIconPath(folder)};
    default:
      return {PictureKind::kIcon, IconPath(GetText(host.szIconName), folder)};
  }
}

}  // namespace corvane
