/*
 * Loads a map file into a local CNetMap, loads the background it names, if any, and passes both to
 * SaveMapPicture. The source struct only points to these locals, so they must live until the save
 * returns.
 */
#include "map/render/MapPictureFile.h"

#include "foundation/Log.h"
#include "map/MapFile.h"
#include "map/render/MapPicture.h"
#include "map/NetMap.h"
#include "map/render/PictureLoader.h"
#include "foundation/ProgramFolder.h"

namespace corvane {

bool WriteMapPictureFile(AppSettings& settings, const std::string& mapPath, const std::string& outPath,
                         std::string& error) {
  CNetMap map(settings);
  const MapLoadResult loaded = map.Load(mapPath);
  // Tested first, because the general check below would catch this case too and lose the version
  // number.
  if (!loaded && loaded.error().kind == MapFileError::kOlderVersion) {
    error = "the map " + mapPath + " is of the older version " + std::to_string(loaded.error().version) +
            ": convert it first";
    return false;
  }
  // A file that loads but holds no records also counts as unreadable.
  if (!loaded || loaded->records == 0) {
    error = "cannot read the map " + mapPath;
    return false;
  }
  QImage background;
  const std::string file = map.Background();
  if (!file.empty()) {
    int w = 0, h = 0;
    // The size is the clip for a background too large to decode whole.
    if (!LoadPicture(InProgramFolder(ResolveStoredPath(file)), &background, w, h,
                     QSize(settings.MaxAreaWidth, settings.MaxAreaHeight))) {
      MB_ERROR(true, "加载背景图片失败: %s", file.c_str());
      background = QImage();
    }
  }
  MapPictureSource source;
  source.map = &map;
  source.background = background.isNull() ? nullptr : &background;
  if (!SaveMapPicture(source, outPath)) {
    error = "保存图片失败.";
    return false;
  }
  return true;
}

}  // namespace corvane
