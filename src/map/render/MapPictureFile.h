// The headless "另存为图片" of a map file (`mbtool map picture`): loads the
// map and its background without a window and writes the same picture the
// view's command writes, through the same drawing.
//
// Threads: the caller's thread, which must be the GUI application's thread
// (fonts need a QGuiApplication; the offscreen platform suffices).
#pragma once

#include <string>

namespace corvane {

class AppSettings;

// False with `error` set when the map cannot be read, is of an older
// version, or the picture cannot be made or written. A background that
// cannot be loaded is logged and the picture is drawn without it.
bool WriteMapPictureFile(AppSettings& settings, const std::string& mapPath, const std::string& outPath,
                         std::string& error);

}  // namespace corvane
